#include "shell/panel/spotlight.h"

#include <cmath>
#include <utility>

#include "shell/app/windows.h"
#include "shell/panel/previous_app.h"

namespace corvella {

namespace {

// Horizontal centring and the vertical third the panel sits at.
constexpr double kHorizontalFraction = 1.0 / 2.0;
constexpr double kVerticalFraction = 1.0 / 3.0;

std::string trimmed(std::string text) {
  constexpr const char* kSpace = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

}  // namespace

Point panel_position(const platform::Display& display) {
  const platform::WindowSpec& panel = window_spec(kSpotlightWindow);
  const double x = display.x + (display.width - panel.width * display.scale) * kHorizontalFraction;
  const double y = display.y + (display.height - panel.height * display.scale) * kVerticalFraction;
  return {static_cast<int>(std::trunc(x)), static_cast<int>(std::trunc(y))};
}

void SpotlightControl::focus_changed(bool focused) {
  if (focused) {
    focus_lost_at_.reset();
    return;
  }
  if (!platform_.has_window(kSpotlightWindow)) return;
  // The loss of a hide the press asked for did not come from that press.
  if (!std::exchange(hidden_by_press_, false)) focus_lost_at_ = clock_();
  // Hidden here, in the order the events came, rather than by the page: a
  // page's late hide would close a panel a press has opened since.
  if (platform_.is_window_visible(kSpotlightWindow)) (void)platform_.hide_window(kSpotlightWindow);
}

void SpotlightControl::toggle() {
  auto& platform = platform_;
  const auto lost_at = std::exchange(focus_lost_at_, std::nullopt);
  if (!platform.has_window(kSpotlightWindow)) return;
  if (platform.is_window_visible(kSpotlightWindow)) {
    // Set first: the focus loss may be reported while the window hides.
    hidden_by_press_ = true;
    (void)platform.hide_window(kSpotlightWindow);
    return;
  }
  if (lost_at && clock_() - *lost_at < kFocusLossGrace) return;  // this press closed it
  // Every showing overwrites the record, with empty text when the query fails.
  record_previous_app(trimmed(platform.frontmost_window()));
  if (auto display = platform.primary_display()) {
    const Point at = panel_position(*display);
    (void)platform.set_window_position(kSpotlightWindow, at.x, at.y);
  }
  hidden_by_press_ = false;
  (void)platform.show_window(kSpotlightWindow);
  (void)platform.focus_window(kSpotlightWindow);
  events_.emit(kSpotlightShownEvent, nullptr);
}

CommandResult hide_spotlight(platform::Platform& platform) {
  if (platform.has_window(kSpotlightWindow)) (void)platform.hide_window(kSpotlightWindow);
  return nlohmann::json(nullptr);
}

}  // namespace corvella
