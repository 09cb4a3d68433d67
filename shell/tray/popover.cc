/*
 * Places the popover window by the tray icon and decides what a left click on the icon does to it.
 * A press only records whether the popover was visible; the release then hides it, leaves it
 * closed, or positions, shows and focuses it. A focus loss hides the popover too and notes the
 * time, so that a release soon after does not open it again. Both notes are used up by the release
 * that reads them.
 */
#include "shell/tray/popover.h"

#include <cmath>
#include <utility>

#include "shell/app/windows.h"

namespace corvella {

namespace {

// The right and bottom edges are excluded, so a corner at x = 1920 between two side-by-side
// displays belongs to the one that starts there.
bool holds(const platform::Display& d, double x, double y) {
  return d.x <= x && x < static_cast<double>(d.x) + d.width && d.y <= y && y < static_cast<double>(d.y) + d.height;
}

}  // namespace

std::optional<platform::Rect> popover_anchor(const platform::TrayEvent& event) {
  if (event.icon) return event.icon;
  if (event.point) return platform::Rect{event.point->x, event.point->y, 0, 0};
  return std::nullopt;
}

Point popover_position(const std::optional<platform::Rect>& icon, const std::vector<platform::Display>& displays,
                       const std::optional<platform::Display>& primary) {
  const platform::Rect r = icon.value_or(platform::Rect{});
  const double centre_x = r.x + r.width / 2.0;
  const double bottom = static_cast<double>(r.y) + r.height;

  std::optional<platform::Display> chosen;
  for (const auto& display : displays) {
    if (holds(display, r.x, r.y)) {
      chosen = display;
      break;
    }
  }
  if (!chosen) chosen = primary;

  const platform::WindowSpec& popover = window_spec(kPopoverWindow);
  double left = 0;
  double top = bottom;
  if (!chosen) {
    left = centre_x - popover.width;
  } else {
    const auto& d = *chosen;
    const double width = popover.width * d.scale;
    const double height = popover.height * d.scale;
    left = centre_x - width / 2;
    if (left < d.x + kPopoverMargin) left = d.x + kPopoverMargin;
    // Runs after the left check, so the right margin wins on a display too narrow for both. With a
    // display 1920 wide at x = 0 and a scaled width of 600, a left of 1580 becomes 1920 - 600 - 16
    // = 1304.
    if (left + width > static_cast<double>(d.x) + d.width - kPopoverMargin) {
      left = static_cast<double>(d.x) + d.width - width - kPopoverMargin;
    }
    if (top + height > static_cast<double>(d.y) + d.height - kPopoverMargin) {
      top = static_cast<double>(d.y) + d.height - height - kPopoverMargin;
    }
  }
  return {static_cast<int>(std::trunc(left)), static_cast<int>(std::trunc(top))};
}

void PopoverControl::notify_hidden() {
  // The focus loss of a hide the click asked for: not the page's own doing.
  if (std::exchange(hidden_by_click_, false)) return;
  hidden_by_page_at_ = std::chrono::steady_clock::now();
}

void PopoverControl::focus_changed(bool focused) {
  if (focused || !platform_.has_window(kPopoverWindow)) return;
  // Hidden here, in the order the events came, rather than by the page: a
  // page's late hide would close a popover a click has opened since.
  if (platform_.is_window_visible(kPopoverWindow)) (void)platform_.hide_window(kPopoverWindow);
  // Reached even when a click has already hidden the window, so that notify_hidden() can clear
  // hidden_by_click_.
  notify_hidden();
}

void PopoverControl::handle_tray_event(const platform::TrayEvent& event) {
  if (event.kind != platform::TrayEventKind::click || event.button != platform::MouseButton::left) return;
  const bool visible = platform_.has_window(kPopoverWindow) && platform_.is_window_visible(kPopoverWindow);
  if (event.state == platform::ButtonState::down) {
    open_at_press_ = visible;
    return;
  }
  const bool was_open_at_press = std::exchange(open_at_press_, false);
  const bool hid_itself_just_now =
      hidden_by_page_at_ && std::chrono::steady_clock::now() - *hidden_by_page_at_ < kFocusLossGrace;
  // Cleared on each left release, so one focus loss holds back one click at most.
  hidden_by_page_at_.reset();

  if (!platform_.has_window(kPopoverWindow)) return;
  if (visible) {
    // Set first: the focus loss may be reported while the window hides.
    hidden_by_click_ = true;
    (void)platform_.hide_window(kPopoverWindow);
    return;
  }
  if (was_open_at_press || hid_itself_just_now) return;  // this click closed it

  const auto displays = platform_.displays();
  const auto primary = platform_.primary_display();
  const Point at = popover_position(popover_anchor(event), displays, primary);
  (void)platform_.set_window_position(kPopoverWindow, at.x, at.y);
  // Drops a flag left by a hide whose focus loss was not reported; otherwise the next real one
  // would go unrecorded.
  hidden_by_click_ = false;
  (void)platform_.show_window(kPopoverWindow);
  (void)platform_.focus_window(kPopoverWindow);
}

}  // namespace corvella
