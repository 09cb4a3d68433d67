// Reaching the app: the shortcut and the panel, the menus, the tray icon and
// the popover's placement, and the set-up steps that install them.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "shell/app/start_options.h"
#include "shell/panel/previous_app.h"
#include "shell/panel/spotlight.h"
#include "shell/tray/menus.h"
#include "shell/tray/popover.h"
#include "shell/tray/tray_image.h"
#include "tests/shell/shell_fixture.h"

namespace corvella::testing {
namespace {

using platform::ButtonState;
using platform::Display;
using platform::KeyState;
using platform::MouseButton;
using platform::Rect;
using platform::ScreenPoint;
using platform::TrayEvent;
using platform::TrayEventKind;

// std::count returns a signed difference, so the cast lets callers compare the result with
// unsigned literals such as 0u and 1u without a sign mismatch.
std::size_t count_of(const std::vector<std::string>& names, const std::string& name) {
  return static_cast<std::size_t>(std::count(names.begin(), names.end(), name));
}

// --- placement tables ------------------------------------------------------------

struct PanelCase {
  // Bounds in physical pixels, origin first, followed by the scale factor.
  Display display;
  // Physical pixels as well, in the coordinate space all displays share, so a display left of the
  // origin gives a negative x.
  Point expected;
};

// The expected points fit a panel of 680 by 420 logical pixels, scaled first. At scale 2 it
// measures 1360 by 840, so x = (2880 - 1360) / 2 = 760 and y = (1800 - 840) / 3 = 320. The
// display's origin is added before truncation: -1921 + 620.5 = -1300.5 becomes -1300, where
// truncating the offset first would give -1301. At scale 1.5 the panel is 1020 by 630, and the
// negative offsets -20 / 2 and -30 / 3 are kept rather than clamped to the display's edge.
TEST(PanelPosition, CentredWithAThirdAboveOnThePrimaryDisplay) {
  const PanelCase cases[] = {
      {{0, 0, 2880, 1800, 2.0}, {760, 320}},
      {{0, 0, 1920, 1080, 1.0}, {620, 220}},
      {{100, 50, 1920, 1080, 1.0}, {720, 270}},
      {{0, 0, 1001, 1000, 1.0}, {160, 193}},          // 160.5 and 193.33 truncated
      {{-1921, 0, 1921, 1080, 1.0}, {-1300, 220}},    // -1300.5 truncated toward zero
      {{0, 0, 1000, 600, 1.5}, {-10, -10}},           // panel larger than the display
  };
  for (const auto& c : cases) {
    const Point at = panel_position(c.display);
    EXPECT_EQ(at.x, c.expected.x) << c.display.width << "@" << c.display.scale;
    EXPECT_EQ(at.y, c.expected.y) << c.display.height << "@" << c.display.scale;
  }
}

struct PopoverCase {
  const char* name;
  // Empty when the icon's place is not known in physical pixels.
  std::optional<Rect> icon;
  std::vector<Display> displays;
  // The fallback when the icon lies on none of the displays; it may be missing too.
  std::optional<Display> primary;
  Point expected;
};

// The expected points fit a popover of 360 by 420 logical pixels and a margin of 16 physical
// pixels that does not grow with the scale. It is centred on the icon with its top at the icon's
// lower edge: at scale 2 it is 720 wide, so an icon centred on 1440 gives x = 1440 - 360 = 1080
// and y = 48. At the right edge, 2860 - 360 = 2500 is cut back to 2880 - 720 - 16 = 2144.
TEST(PopoverPosition, UnderTheIconAndInsideItsDisplay) {
  const Display retina{0, 0, 2880, 1800, 2.0};
  const Display plain{0, 0, 1920, 1080, 1.0};
  const Display secondary{1920, 0, 2880, 1800, 2.0};
  // On a display too small for both margins the right and bottom limits win: 380 - 360 - 16 = 4
  // and 400 - 420 - 16 = -36. The secondary display's own scale applies, 3020 - 360 = 2660. With
  // no display nothing is clamped and the width is the one for scale 2, so 120 - 360 = -240. A
  // missing rectangle acts as an empty one at the origin: x is raised from -180 to 16, and y stays
  // 0.
  const PopoverCase cases[] = {
      {"centre", Rect{1400, 0, 80, 48}, {retina}, retina, {1080, 48}},
      {"right edge", Rect{2840, 0, 40, 48}, {retina}, retina, {2144, 48}},
      {"left edge", Rect{0, 0, 40, 48}, {retina}, retina, {16, 48}},
      {"narrow display", Rect{10, 0, 20, 20}, {{0, 0, 380, 900, 1.0}}, std::nullopt, {4, 20}},
      {"short display", Rect{900, 0, 40, 30}, {{0, 0, 1920, 400, 1.0}}, std::nullopt, {740, -36}},
      {"secondary display", Rect{3000, 0, 40, 40}, {plain, secondary}, plain, {2660, 40}},
      {"off every display: primary", Rect{5000, 0, 40, 40}, {plain}, plain, {1544, 40}},
      {"no display", Rect{100, 0, 40, 20}, {}, std::nullopt, {-240, 20}},
      {"icon not in physical units", std::nullopt, {plain}, plain, {16, 0}},
  };
  for (const auto& c : cases) {
    const Point at = popover_position(c.icon, c.displays, c.primary);
    EXPECT_EQ(at.x, c.expected.x) << c.name;
    EXPECT_EQ(at.y, c.expected.y) << c.name;
  }
}

// The point acts as a rectangle without size: 1000 - 180 = 820, with the popover's top at the
// point itself. Near the bottom, y = 1070 is pulled up to 1080 - 420 - 16 = 644. In the last case
// the rectangle gives 1440 - 180 = 1260 and 48, where the point would have given 16 and 644, so a
// mix-up of the two shows.
TEST(PopoverPosition, AClickPointStandsInForAnUnknownIconRectangle) {
  const Display plain{0, 0, 1920, 1080, 1.0};
  const Display secondary{1920, 0, 2880, 1800, 2.0};
  struct Case {
    const char* name;
    std::optional<Rect> icon;
    std::optional<ScreenPoint> point;
    std::vector<Display> displays;
    Point expected;
  };
  const Case cases[] = {
      {"top panel: under the point", std::nullopt, ScreenPoint{1000, 30}, {plain}, {820, 30}},
      {"right edge", std::nullopt, ScreenPoint{1910, 12}, {plain}, {1544, 12}},
      {"bottom panel: kept above the margin", std::nullopt, ScreenPoint{600, 1070}, {plain}, {420, 644}},
      {"secondary display", std::nullopt, ScreenPoint{2500, 20}, {plain, secondary}, {2140, 20}},
      {"the icon's rectangle wins", Rect{1400, 0, 80, 48}, ScreenPoint{10, 900}, {plain}, {1260, 48}},
  };
  for (const auto& c : cases) {
    TrayEvent event;
    event.icon = c.icon;
    event.point = c.point;
    // Goes through popover_anchor and then popover_position, so the choice between rectangle and
    // point is tested together with the placement that uses it.
    const Point at = popover_position(popover_anchor(event), c.displays, plain);
    EXPECT_EQ(at.x, c.expected.x) << c.name;
    EXPECT_EQ(at.y, c.expected.y) << c.name;
  }
}

// --- the shortcut and the panel ---------------------------------------------------

class ReachTest : public ShellTest {
 protected:
  // The recorded previous window is reached through free functions and outlives a fixture, so it
  // is emptied before and after each test. The single display at scale 2 fixes the positions
  // expected below: the panel at (760, 320) and, for the default icon rectangle, the popover at
  // (1080, 48).
  void SetUp() override {
    record_previous_app("");
    platform_.set_displays({{0, 0, 2880, 1800, 2.0}}, Display{0, 0, 2880, 1800, 2.0});
    start();
  }
  void TearDown() override { record_previous_app(""); }

  // Sends a whole click, press then release. A failed ASSERT in here returns from this helper
  // only, not from the test that called it.
  void click(MouseButton button, std::optional<Rect> icon = Rect{1400, 0, 80, 48}) {
    for (auto state : {ButtonState::down, ButtonState::up}) {
      ASSERT_TRUE(platform_.send_tray_event({TrayEventKind::click, button, state, icon, std::nullopt}));
    }
  }
};

// The order of the calls matters: the frontmost window has to be read before the panel is shown
// and focused, or the panel could be recorded as the window to paste into.
TEST_F(ReachTest, ShortcutPressShowsThePanelAndASecondPressHidesIt) {
  // The blank and the newline around the id must be trimmed before it is recorded; the check below
  // expects the bare id.
  platform_.set_frontmost_window(" 0x3c00004\n");
  ASSERT_TRUE(platform_.press_shortcut(KeyState::pressed));
  EXPECT_EQ(platform_.call_names(),
            (std::vector<std::string>{"frontmost_window", "primary_display", "set_window_position", "show_window",
                                      "focus_window"}));
  auto panel = platform_.window("spotlight");
  EXPECT_TRUE(panel->visible);
  EXPECT_TRUE(panel->focused);
  EXPECT_EQ(std::make_pair(panel->x, panel->y), std::make_pair(760, 320));
  EXPECT_EQ(copy_previous_app(), "0x3c00004");
  for (const char* label : {"main", "popover", "settings", "spotlight"}) {
    auto events = events_sent_to(label);
    ASSERT_EQ(events.size(), 1u) << label;
    EXPECT_EQ(events[0]["event"], "spotlight-shown");
    EXPECT_TRUE(events[0]["payload"].is_null());
  }

  ASSERT_TRUE(platform_.press_shortcut(KeyState::released));
  platform_.clear_calls();
  // A different window is in front now. The press that hides the panel must not read it: the only
  // call is hide_window, the record keeps the first id, and no second event is sent.
  platform_.set_frontmost_window("0x99");
  ASSERT_TRUE(platform_.press_shortcut(KeyState::pressed));
  EXPECT_EQ(platform_.call_names(), std::vector<std::string>{"hide_window"});
  EXPECT_FALSE(platform_.window("spotlight")->visible);
  EXPECT_EQ(copy_previous_app(), "0x3c00004");
  EXPECT_EQ(events_sent_to("spotlight").size(), 1u);
}

TEST_F(ReachTest, ReleasingTheShortcutDoesNothing) {
  ASSERT_TRUE(platform_.press_shortcut(KeyState::released));
  EXPECT_TRUE(platform_.call_names().empty());
  EXPECT_TRUE(events_sent_to("spotlight").empty());
}

// With the frontmost window unreadable, the old "0x1" must give way to an empty record; keeping it
// would leave a stale paste target. The refused show_window does not cut the sequence short
// either: the focus is still requested and the pages still get their event.
TEST_F(ReachTest, EveryShowingOverwritesTheRecordAndFailuresDoNotStopIt) {
  record_previous_app("0x1");
  platform_.set_displays({}, std::nullopt);
  platform_.fail("frontmost_window", "no window manager");
  platform_.fail("show_window", "refused");
  ASSERT_TRUE(platform_.press_shortcut(KeyState::pressed));
  EXPECT_EQ(copy_previous_app(), "");
  const auto names = platform_.call_names();
  EXPECT_EQ(count_of(names, "set_window_position"), 0u);  // no display: position kept
  EXPECT_EQ(count_of(names, "focus_window"), 1u);
  EXPECT_EQ(events_sent_to("spotlight").size(), 1u);
}

// The key grab takes the focus from the open panel before the press arrives,
// and the panel hides on that focus loss. That press must close the panel, not
// show it again.
TEST(SpotlightControl, APressRightAfterThePanelLostTheFocusLeavesItClosed) {
  platform::HeadlessPlatform platform;
  ASSERT_TRUE(platform.create_window({.label = "spotlight", .page = "/spotlight.html", .title = "Prompt Search"}).ok());
  Events events(platform);
  auto now = std::chrono::steady_clock::time_point{};
  // The control reads the time through this lambda, which captures `now` by reference, so the test
  // moves the clock by hand and can hit the limit of the grace period exactly.
  SpotlightControl control(platform, events, [&] { return now; });

  struct Case {
    std::chrono::milliseconds after_focus_loss;
    bool shown;
  };
  // The grace period excludes its end: one millisecond before kFocusLossGrace the press is still
  // swallowed, while at exactly kFocusLossGrace it opens the panel.
  const Case cases[] = {{std::chrono::milliseconds(0), false},
                        {kFocusLossGrace - std::chrono::milliseconds(1), false},
                        {kFocusLossGrace, true},
                        {std::chrono::seconds(5), true}};
  for (const auto& c : cases) {
    control.toggle();
    ASSERT_TRUE(platform.window("spotlight")->visible);
    // Losing the focus hides the panel by itself and starts the grace period.
    control.focus_changed(false);
    ASSERT_FALSE(platform.window("spotlight")->visible);
    now += c.after_focus_loss;
    control.toggle();
    EXPECT_EQ(platform.window("spotlight")->visible, c.shown) << c.after_focus_loss.count() << " ms";
    // Hides the panel directly through the platform, so that both outcomes go on from a hidden
    // panel and the next toggle has to open it. For the swallowed presses the clock has not moved
    // since, which shows that one focus loss swallows one press at most.
    if (platform.window("spotlight")->visible) ASSERT_TRUE(platform.hide_window("spotlight").ok());
    // Whatever this press did, the next one opens the panel.
    control.toggle();
    EXPECT_TRUE(platform.window("spotlight")->visible);
    ASSERT_TRUE(platform.hide_window("spotlight").ok());
  }

  // Focus regained in between: the loss no longer counts.
  control.toggle();
  control.focus_changed(false);
  control.focus_changed(true);
  control.toggle();
  EXPECT_TRUE(platform.window("spotlight")->visible);
}

// Closing the panel with the shortcut takes its focus: that loss, of the
// press's own doing, must not swallow a press right after it.
TEST(SpotlightControl, APressRightAfterAPressClosedThePanelOpensItAgain) {
  platform::HeadlessPlatform platform;
  ASSERT_TRUE(platform.create_window({.label = "spotlight", .page = "/spotlight.html", .title = "Prompt Search"}).ok());
  Events events(platform);
  // The clock never moves, so each press falls inside the grace period of any focus loss that was
  // counted. Only ignoring the loss that follows the closing press lets the third toggle open the
  // panel.
  const auto now = std::chrono::steady_clock::time_point{};
  SpotlightControl control(platform, events, [&] { return now; });
  for (int round = 0; round < 2; ++round) {
    control.toggle();
    control.focus_changed(true);
    control.toggle();
    ASSERT_FALSE(platform.window("spotlight")->visible);
    control.focus_changed(false);
    control.toggle();
    EXPECT_TRUE(platform.window("spotlight")->visible) << round;
    // Closes the panel again, so the second round starts hidden and would show state left over
    // from the first.
    control.toggle();
  }
}

TEST_F(ReachTest, HideSpotlightAnswersNullWhetherOrNotThePanelIsShown) {
  for (int i = 0; i < 2; ++i) {
    auto answer = call("spotlight", "hide_spotlight");
    EXPECT_EQ(answer["ok"], true);
    EXPECT_TRUE(answer["value"].is_null());
    EXPECT_FALSE(platform_.window("spotlight")->visible);
  }
}

// --- menus --------------------------------------------------------------------------

TEST_F(ReachTest, CloseWindowHidesThreeWindowsAndLeavesThePanel) {
  for (const char* label : {"settings", "popover", "spotlight"}) ASSERT_TRUE(platform_.show_window(label).ok());
  // Drops the calls made by the show_window lines above; the list below has to hold only what the
  // accelerator causes.
  platform_.clear_calls();
  ASSERT_TRUE(platform_.press_accelerator("close-window"));
  EXPECT_EQ(platform_.call_names(), (std::vector<std::string>{"hide_window", "hide_window", "hide_window",
                                                              "set_activation_policy"}));
  // The call names do not tell which windows were hidden; the first argument of each hide_window
  // call is the label.
  std::vector<std::string> hidden;
  for (const auto& c : platform_.calls()) {
    if (c.name == "hide_window") hidden.push_back(c.args[0]);
  }
  EXPECT_EQ(hidden, (std::vector<std::string>{"main", "settings", "popover"}));
  EXPECT_EQ(platform_.activation_policy(), platform::ActivationPolicy::accessory);
  EXPECT_TRUE(platform_.window("spotlight")->visible);
  EXPECT_TRUE(platform_.running());
}

TEST_F(ReachTest, BothQuitCommandsSetForceQuitAndExitWithZeroOnceTheLibraryHasFlushed) {
  // The unary plus turns each lambda into a plain function pointer. Without it the two would have
  // different types and could not share one initializer list.
  for (auto deliver : {+[](platform::HeadlessPlatform& p) { return p.press_accelerator("app-quit"); },
                       +[](platform::HeadlessPlatform& p) { return p.choose_tray_item("tray-quit"); }}) {
    // The flag is global and stays set after the first round, as does the exit status. Resetting
    // the flag and clearing the calls makes the second round prove its own quit: the "quit" count
    // has to go from 0 to 1 again.
    FORCE_QUIT.store(false);
    platform_.clear_calls();
    ASSERT_TRUE(deliver(platform_));
    // The pages store what was typed first.
    EXPECT_FALSE(force_quit_requested());
    EXPECT_EQ(count_of(platform_.call_names(), "quit"), 0U);
    EXPECT_EQ(call("main", "edits_flushed")["value"], nullptr);
    EXPECT_TRUE(force_quit_requested());
    EXPECT_EQ(count_of(platform_.call_names(), "quit"), 1U);
    EXPECT_EQ(platform_.exit_status(), 0);
  }
}

TEST_F(ReachTest, TrayItemsBringTheirWindowForwardAndHideThePopover) {
  const std::pair<const char*, const char*> cases[] = {{"tray-open", "main"}, {"tray-settings", "settings"}};
  for (const auto& [item, label] : cases) {
    // Starts from the opposite of the expected end: accessory policy, target window hidden,
    // popover shown. Each step then has something to change.
    ASSERT_TRUE(platform_.set_activation_policy(platform::ActivationPolicy::accessory).ok());
    ASSERT_TRUE(platform_.hide_window(label).ok());
    ASSERT_TRUE(platform_.show_window("popover").ok());
    platform_.clear_calls();
    ASSERT_TRUE(platform_.choose_tray_item(item));
    // Each call is flattened to its name and first argument, so one comparison checks order and
    // target: the policy becomes regular before the window is shown and focused, and the popover
    // is hidden last.
    std::vector<std::string> steps;
    for (const auto& c : platform_.calls()) steps.push_back(c.name + (c.args.empty() ? "" : " " + c.args[0]));
    EXPECT_EQ(steps, (std::vector<std::string>{"set_activation_policy regular", std::string("show_window ") + label,
                                               std::string("focus_window ") + label, "hide_window popover"}))
        << item;
    EXPECT_TRUE(platform_.window(label)->focused);
  }
}

// "close-window" is a valid accelerator id, yet chosen as a tray item it does nothing: the tray
// handles its own ids only. The platform still reports the choice as delivered.
TEST_F(ReachTest, UnknownMenuIdsDoNothing) {
  ASSERT_TRUE(platform_.choose_tray_item("close-window"));
  ASSERT_TRUE(platform_.choose_tray_item("undo"));
  EXPECT_TRUE(platform_.call_names().empty());
  EXPECT_FALSE(force_quit_requested());
}

// --- tray icon and popover -------------------------------------------------------------

TEST_F(ReachTest, LeftClickPlacesShowsAndFocusesThePopoverAndTheNextClickHidesIt) {
  // The press and the release both arrive, but the popover is shown once. If both halves toggled
  // it, one click would open and close it again.
  click(MouseButton::left);
  EXPECT_EQ(platform_.call_names(), (std::vector<std::string>{"displays", "primary_display", "set_window_position",
                                                              "show_window", "focus_window"}));
  auto popover = platform_.window("popover");
  EXPECT_TRUE(popover->visible);
  EXPECT_EQ(std::make_pair(popover->x, popover->y), std::make_pair(1080, 48));

  platform_.clear_calls();
  click(MouseButton::left);
  EXPECT_EQ(platform_.call_names(), std::vector<std::string>{"hide_window"});
  EXPECT_FALSE(platform_.window("popover")->visible);
}

TEST_F(ReachTest, AClickThatTakesTheFocusFromTheOpenPopoverClosesItForGood) {
  click(MouseButton::left);
  ASSERT_TRUE(platform_.window("popover")->visible);
  // The press takes the focus, which hides the popover; then the release
  // arrives.
  ASSERT_TRUE(platform_.send_tray_event({TrayEventKind::click, MouseButton::left, ButtonState::down, Rect{}, std::nullopt}));
  // Stands for the focus change between press and release. The release then finds the popover
  // hidden and has to remember that it was open, or it would show it again.
  platform_.set_focus("popover", false);
  ASSERT_FALSE(platform_.window("popover")->visible);
  platform_.clear_calls();
  ASSERT_TRUE(platform_.send_tray_event({TrayEventKind::click, MouseButton::left, ButtonState::up, Rect{}, std::nullopt}));
  EXPECT_EQ(count_of(platform_.call_names(), "show_window"), 0u);

  // The focus loss first, the whole click after it.
  click(MouseButton::left);
  ASSERT_TRUE(platform_.window("popover")->visible);
  platform_.set_focus("popover", false);
  platform_.clear_calls();
  click(MouseButton::left);
  EXPECT_EQ(count_of(platform_.call_names(), "show_window"), 0u);

  // A later click opens it again.
  click(MouseButton::left);
  EXPECT_TRUE(platform_.window("popover")->visible);
}

// A StatusNotifier host sends one activation with the click point, no press.
TEST_F(ReachTest, AnActivationAtAPointTogglesThePopoverPlacedUnderThePoint) {
  // A release without a press before it: the toggle must not depend on having seen the button go
  // down. At scale 2 the popover is 720 wide, so x = 2000 - 360 = 1640, and its top is at the
  // point's y of 40.
  TrayEvent activation{TrayEventKind::click, MouseButton::left, ButtonState::up, std::nullopt, ScreenPoint{2000, 40}};
  ASSERT_TRUE(platform_.send_tray_event(activation));
  auto popover = platform_.window("popover");
  EXPECT_TRUE(popover->visible);
  EXPECT_TRUE(popover->focused);
  EXPECT_EQ(std::make_pair(popover->x, popover->y), std::make_pair(1640, 40));

  ASSERT_TRUE(platform_.send_tray_event(activation));
  EXPECT_FALSE(platform_.window("popover")->visible);

  // The click on the panel took the focus first, which hid the popover.
  ASSERT_TRUE(platform_.send_tray_event(activation));
  platform_.set_focus("popover", false);
  platform_.clear_calls();
  ASSERT_TRUE(platform_.send_tray_event(activation));
  EXPECT_EQ(count_of(platform_.call_names(), "show_window"), 0u);
}

// Hiding the popover takes its focus: that loss, of the click's own doing,
// must not swallow the next click.
TEST_F(ReachTest, AClickRightAfterAClickClosedThePopoverOpensItAgain) {
  // Both ways a click can arrive, as a press and release with a rectangle or as a lone release
  // with a point, have to pass the same sequence.
  const std::function<void()> clicks[] = {
      [this] { click(MouseButton::left); },
      [this] {
        ASSERT_TRUE(platform_.send_tray_event(
            {TrayEventKind::click, MouseButton::left, ButtonState::up, std::nullopt, ScreenPoint{2000, 40}}));
      }};
  for (const auto& click_icon : clicks) {
    click_icon();
    ASSERT_TRUE(platform_.window("popover")->visible);
    click_icon();
    ASSERT_FALSE(platform_.window("popover")->visible);
    // Reports the focus loss only after the click has hidden the popover, as a late event would.
    // Counted as a loss from outside, it would swallow the click below.
    platform_.set_focus("popover", false);
    click_icon();
    EXPECT_TRUE(platform_.window("popover")->visible);
    // Hidden through the platform rather than by a click, so the next way of clicking starts from
    // a closed popover.
    ASSERT_TRUE(platform_.hide_window("popover").ok());
  }
}

TEST_F(ReachTest, OtherIconEventsLeaveThePopoverAlone) {
  click(MouseButton::right);
  click(MouseButton::middle);
  // These carry the left button and the released state on purpose: only the event's kind tells
  // them apart from a click that toggles.
  for (auto kind : {TrayEventKind::double_click, TrayEventKind::enter, TrayEventKind::move, TrayEventKind::leave}) {
    ASSERT_TRUE(platform_.send_tray_event({kind, MouseButton::left, ButtonState::up, Rect{}, std::nullopt}));
  }
  EXPECT_TRUE(platform_.call_names().empty());
}

// --- set-up -------------------------------------------------------------------------------

TEST_F(ReachTest, SetupInstallsShortcutAcceleratorsAndTrayIcon) {
  auto shortcut = platform_.grabbed_shortcut();
  ASSERT_TRUE(shortcut);
  // The modifiers that must be absent are checked as well, since an extra one would grab a
  // different shortcut.
  EXPECT_TRUE(shortcut->super && shortcut->alt && !shortcut->control && !shortcut->shift);
  EXPECT_EQ(shortcut->key, 'p');
  auto accelerators = platform_.accelerators();
  ASSERT_EQ(accelerators.size(), 2u);
  EXPECT_EQ(accelerators[0].id, "close-window");
  EXPECT_TRUE(accelerators[0].control && !accelerators[0].shift && accelerators[0].key == 'q');
  EXPECT_EQ(accelerators[1].id, "app-quit");
  EXPECT_TRUE(accelerators[1].control && accelerators[1].shift && accelerators[1].key == 'q');
  auto tray = platform_.tray_icon();
  ASSERT_TRUE(tray);
  EXPECT_EQ(tray->tooltip, "Corvella");
  EXPECT_EQ(std::make_pair(tray->width, tray->height), std::make_pair(426, 417));
  std::vector<std::pair<std::string, std::string>> menu;
  // The separator has neither id nor text, which is the empty pair in the expected list.
  for (const auto& item : tray->menu) menu.emplace_back(item.id, item.text);
  EXPECT_EQ(menu, (std::vector<std::pair<std::string, std::string>>{
                      {"tray-open", "Open Corvella"}, {"tray-settings", "Settings..."}, {"", ""}, {"tray-quit", "Quit"}}));
}

// The build embeds the drawing; a stale or mangled copy would show another icon.
TEST(TrayImage, EmbeddedPixelsAreTheDrawing) {
  const auto embedded = tray_image_rgba();
  const auto drawn = draw_tray_image_rgba();
  ASSERT_EQ(embedded.size(), drawn.size());
  EXPECT_TRUE(embedded == drawn);
}

TEST(TrayImage, GlyphOnATransparentBackground) {
  const auto pixels = tray_image_rgba();
  ASSERT_EQ(pixels.size(), 426u * 417u * 4u);
  std::size_t opaque = 0, clear = 0, white = 0;
  // Four bytes a pixel in the order red, green, blue, alpha, so i + 3 is the alpha. The bitwise
  // AND of the colours is 255 only when all three are 255, that is for pure white. The limits
  // below count pixels: a tenth of 426 * 417 = 177642 is 17764, a quarter is 44410.
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    if (pixels[i + 3] == 0) ++clear;
    if (pixels[i + 3] == 255) ++opaque;
    if (pixels[i + 3] == 255 && (pixels[i] & pixels[i + 1] & pixels[i + 2]) == 255) ++white;
  }
  EXPECT_GT(opaque, pixels.size() / 4 / 10);  // a glyph, not a speck
  EXPECT_GT(white, pixels.size() / 4 / 10);   // drawn in white
  EXPECT_GT(clear, pixels.size() / 4 / 4);    // and a background around it
  EXPECT_EQ(pixels[3], 0);                    // corners are transparent
}

// Panels come light and dark: on each, a good part of the icon stands out.
TEST(TrayImage, ShowsOnLightAndDarkPanels) {
  const auto pixels = tray_image_rgba();
  for (double panel : {255.0, 235.0, 128.0, 40.0, 0.0}) {
    std::size_t contrasting = 0;
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
      const double alpha = pixels[i + 3] / 255.0;
      // Blends the pixel over the panel, taking the red channel as its grey level. Opaque white on
      // a panel of 0 differs by 255 and counts; on 235 it differs by only 20 and does not. On
      // light panels the contrast must come from dark pixels, for instance an opaque 100 on 235,
      // which differs by 135.
      const double shown = pixels[i] * alpha + panel * (1 - alpha);
      if (std::abs(shown - panel) > 100) ++contrasting;
    }
    EXPECT_GT(contrasting, pixels.size() / 4 / 10) << "on a panel of grey level " << panel;
  }
}

// Derives from ShellTest rather than ReachTest because the failure has to be set before start(),
// which ReachTest already calls in SetUp. The parameter is the name of the platform call that
// fails.
class SetupFailure : public ShellTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SetupFailure, EndsStartUpWith101AndTheMessage) {
  platform_.fail(GetParam(), "already taken");
  ::testing::internal::CaptureStderr();
  start();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Failed to setup app: already taken\n"), std::string::npos) << err;
  EXPECT_EQ(platform_.exit_status(), 101);
}

// Builds its own platform and application to see the calls of the start itself. The objects are
// declared so that they are destroyed in reverse: the application before the platform it refers
// to, and the home directory last.
TEST(SetupOrder, AccessibilityFirstThenPolicyWindowsShortcutMenuTray) {
  TempDir home;
  platform::HeadlessPlatform platform;
  Application app(platform, environment_with({{"HOME", home.path().string()}}));
  ASSERT_TRUE(app.build().ok());
  platform.start(app.hooks());
  std::vector<std::string> steps;
  // Other calls made during start-up are left out, but a repeated one of these six would appear
  // twice and fail the comparison.
  for (const auto& name : platform.call_names()) {
    if (name == "synthetic_input_available" || name == "set_activation_policy" || name == "show_window" ||
        name == "grab_shortcut" || name == "install_accelerators" || name == "create_tray_icon") {
      steps.push_back(name);
    }
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"synthetic_input_available", "set_activation_policy", "show_window",
                                             "grab_shortcut", "install_accelerators", "create_tray_icon"}));
}

TEST(HiddenStart, ShowsNoWindowButInstallsTheShortcutMenuAndTray) {
  TempDir home;
  platform::HeadlessPlatform platform;
  // parse_command_line returns a variant; std::get throws if "--hidden" was not accepted as start
  // options, which fails the test here.
  Application app(platform, environment_with({{"HOME", home.path().string()}}), std::get<StartOptions>(parse_command_line({"--hidden"})));
  ASSERT_TRUE(app.build().ok());
  platform.start(app.hooks());
  platform.drain();
  for (const auto& label : platform.window_labels()) EXPECT_FALSE(platform.window(label)->visible) << label;
  EXPECT_EQ(platform.activation_policy(), platform::ActivationPolicy::accessory);
  EXPECT_TRUE(platform.grabbed_shortcut().has_value());
  EXPECT_TRUE(platform.tray_icon().has_value());
  // The tray's "Open Corvella" still brings the library window.
  ASSERT_TRUE(platform.choose_tray_item("tray-open"));
  platform.drain();
  EXPECT_TRUE(platform.window("main")->visible);
  EXPECT_EQ(platform.activation_policy(), platform::ActivationPolicy::regular);
}

TEST(SetupWithoutXTest, SaysOnceThatPastingFallsBackToCopying) {
  for (bool available : {true, false}) {
    TempDir home;
    platform::HeadlessPlatform platform;
    // Has to be set before start(), since set-up asks for it as its first step.
    platform.set_synthetic_input(available);
    Application app(platform, environment_with({{"HOME", home.path().string()}}));
    ASSERT_TRUE(app.build().ok());
    ::testing::internal::CaptureStderr();
    platform.start(app.hooks());
    platform.drain();
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string statement =
        "[Lumenark] \u26a0 This X server has no XTEST extension: Corvella cannot post paste keystrokes, so choosing "
        "a prompt in the panel only copies it to the clipboard.\n";
    // Checks both directions: the statement has to be there without the extension and has to be
    // absent with it.
    EXPECT_EQ(err.find(statement) != std::string::npos, !available) << err;
  }
}

// A taken shortcut does not end start-up (shortcut_test.cc).
INSTANTIATE_TEST_SUITE_P(Steps, SetupFailure, ::testing::Values("install_accelerators", "create_tray_icon"));

}  // namespace
}  // namespace corvella::testing
