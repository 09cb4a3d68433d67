// Start-up windows, the close rule and the commands that bring the library forward.
#include <gtest/gtest.h>

#include <stdexcept>

#include "shell/app/windows.h"
#include "tests/shell/shell_fixture.h"

namespace corvella::testing {
namespace {

using platform::ActivationPolicy;

class WindowsTest : public ShellTest {};

// The expectations loop over window_table() itself, so a window added to the table is checked here
// without a change. The ASSERT on the window must come first, because the lines after it
// dereference it.
TEST_F(WindowsTest, StartCreatesFourHiddenWindowsAndShowsOnlyTheLibrary) {
  start();
  for (const auto& definition : window_table()) {
    auto window = platform_.window(definition.label);
    ASSERT_TRUE(window) << definition.label;
    EXPECT_TRUE(window->material) << definition.label;
    EXPECT_EQ(window->visible, definition.label == "main") << definition.label;
    EXPECT_EQ(window->popover_configured, definition.label == "popover" || definition.label == "spotlight") << definition.label;
  }
  EXPECT_TRUE(platform_.window("main")->focused);
  EXPECT_EQ(platform_.activation_policy(), ActivationPolicy::regular);
}

// Rows are compared by position, so the order of the table is part of what is checked. The loop
// runs to the table's length and indexes expected with it: a window added to window_table() needs
// a row here at the same place.
TEST_F(WindowsTest, WindowTableMatchesTheConfiguration) {
  struct Expected {
    const char* label;
    const char* page;
    const char* title;
    int width, height;
    // An empty optional means the window states no minimum. It compares unequal to 0, so a table
    // entry with a minimum of 0 would fail.
    std::optional<int> min_width;
    bool resizable, on_top, skip_taskbar;
    int radius;
    bool floating;
  };
  const Expected expected[] = {
      {"main", "/index.html", "Corvella", 900, 650, 860, true, false, false, 26, false},
      {"popover", "/index.html", "Corvella", 360, 420, std::nullopt, false, false, false, 16, true},
      {"settings", "/settings.html", "Settings", 480, 480, std::nullopt, false, false, false, 26, false},
      {"spotlight", "/spotlight.html", "Prompt Search", 680, 420, std::nullopt, false, true, true, 16, true},
  };
  const auto& table = window_table();
  // Only the library window reopens where it was left.
  for (const auto& definition : table) EXPECT_EQ(definition.remember_place, definition.label == "main") << definition.label;
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(expected[i].label);
    EXPECT_EQ(table[i].label, expected[i].label);
    EXPECT_EQ(table[i].page, expected[i].page);
    EXPECT_EQ(table[i].title, expected[i].title);
    EXPECT_EQ(table[i].width, expected[i].width);
    EXPECT_EQ(table[i].height, expected[i].height);
    EXPECT_EQ(table[i].min_width, expected[i].min_width);
    EXPECT_EQ(table[i].resizable, expected[i].resizable);
    EXPECT_EQ(table[i].always_on_top, expected[i].on_top);
    EXPECT_EQ(table[i].skip_taskbar, expected[i].skip_taskbar);
    EXPECT_EQ(table[i].corner_radius, expected[i].radius);
    EXPECT_EQ(table[i].role == platform::WindowRole::floating, expected[i].floating);
    // Addresses are compared, not contents: window_spec() has to hand out the table's own entry
    // and not a copy of it.
    EXPECT_EQ(&window_spec(expected[i].label), &table[i]);
  }
  EXPECT_THROW(window_spec("tray"), std::logic_error);
}

// A cancelled close keeps the window but hides it; a close that goes through removes it. Closing
// the library also hides the popover and turns the policy to accessory, while closing the settings
// leaves the library, the popover and the policy alone. After a quit no close is cancelled.
TEST_F(WindowsTest, CloseRuleForEveryLabelBeforeAndAfterQuit) {
  struct Case {
    const char* label;
    bool force_quit;
    bool cancelled;
    bool popover_hidden;
    ActivationPolicy policy;
  };
  const Case cases[] = {
      {"main", false, true, true, ActivationPolicy::accessory},
      {"settings", false, true, false, ActivationPolicy::regular},
      {"popover", false, false, false, ActivationPolicy::regular},
      {"spotlight", false, false, false, ActivationPolicy::regular},
      {"main", true, false, false, ActivationPolicy::regular},
      {"settings", true, false, false, ActivationPolicy::regular},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.label) + (c.force_quit ? " after quit" : ""));
    // Closing destroys windows and changes the policy, so each case gets its own desktop and
    // application instead of the fixture's.
    platform::HeadlessPlatform desktop;
    Application app(desktop, environment_with({{"HOME", home_.path().string()}}));
    ASSERT_TRUE(app.build().ok());
    desktop.start(app.hooks());
    // The three windows are made visible first, so that one found hidden afterwards was hidden by
    // the close. The spotlight stays hidden, and its case only checks that the close removes it.
    for (const char* label : {"main", "popover", "settings"}) ASSERT_TRUE(desktop.show_window(label).ok());
    FORCE_QUIT.store(c.force_quit);

    EXPECT_EQ(desktop.request_close(c.label), c.cancelled);
    EXPECT_EQ(desktop.has_window(c.label), c.cancelled);
    if (c.cancelled) {
      EXPECT_FALSE(desktop.is_window_visible(c.label));
    }
    // Skipped when the popover is the window being closed, since by then it is gone and has no
    // visibility to compare.
    if (std::string(c.label) != "popover" && desktop.has_window("popover")) {
      EXPECT_EQ(desktop.is_window_visible("popover"), !c.popover_hidden);
    }
    if (std::string(c.label) == "settings" && c.cancelled) {
      EXPECT_TRUE(desktop.is_window_visible("main"));
    }
    EXPECT_EQ(desktop.activation_policy(), c.policy);
    // The window's page hears about its close request.
    bool told = false;
    // The label is compared first, so only messages to the closed window are parsed. A message
    // without an event yields null here and does not count.
    for (const auto& [to, text] : desktop.sent_messages()) {
      told |= to == c.label && nlohmann::json::parse(text)["event"] == "close-requested";
    }
    if (c.cancelled) {
      EXPECT_TRUE(told);
    }
    // Work still queued runs while FORCE_QUIT holds this case's value. The flag outlives the
    // desktop and the application, so it is put back to false before the next case or test.
    desktop.drain();
    FORCE_QUIT.store(false);
  }
}

TEST_F(WindowsTest, OpenMainWindowRunsItsStepsInOrder) {
  start();
  // Each line sets up the opposite of what the command should leave behind: library hidden,
  // popover showing, policy accessory. Without that a skipped step could go unnoticed.
  ASSERT_TRUE(platform_.hide_window("main").ok());
  ASSERT_TRUE(platform_.show_window("popover").ok());
  ASSERT_TRUE(platform_.set_activation_policy(ActivationPolicy::accessory).ok());
  // The set-up above made calls with the same names, which would otherwise show up in the list
  // compared below.
  platform_.clear_calls();

  auto answer = call("popover", "open_main_window");
  EXPECT_TRUE(answer["ok"].get<bool>());
  EXPECT_TRUE(answer["value"].is_null());
  // The whole list is compared, so an extra call fails as well as a wrong order. Hiding the
  // popover comes last, which is why it is still there when an earlier step fails.
  EXPECT_EQ(platform_.call_names(),
            (std::vector<std::string>{"set_activation_policy", "show_window", "focus_window", "hide_window"}));
  EXPECT_TRUE(platform_.window("main")->focused);
  EXPECT_FALSE(platform_.is_window_visible("popover"));
  EXPECT_EQ(platform_.activation_policy(), ActivationPolicy::regular);
}

TEST_F(WindowsTest, OpenNewPromptEmitsToEveryPageRightAfterFocus) {
  start();
  auto answer = call("spotlight", "open_new_prompt");
  EXPECT_TRUE(answer["ok"].get<bool>());
  for (const auto& definition : window_table()) {
    auto events = events_sent_to(definition.label);
    ASSERT_EQ(events.size(), 1u) << definition.label;
    EXPECT_EQ(events[0]["event"], "open-new-prompt");
    EXPECT_TRUE(events[0]["payload"].is_null());
  }
  // Twice in a row: two events.
  call("spotlight", "open_new_prompt");
  // The messages add up over the test: one event from the first call and one from the second.
  EXPECT_EQ(events_sent_to("main").size(), 2u);
}

// Two failing steps times two commands make four runs, each on a fresh desktop so that one run's
// failure and messages do not reach the next.
TEST_F(WindowsTest, FailingShowOrFocusIsAnsweredAndStopsTheCommand) {
  for (const char* failing : {"show_window", "focus_window"}) {
    for (const char* cmd : {"open_main_window", "open_new_prompt"}) {
      SCOPED_TRACE(std::string(cmd) + " with failing " + failing);
      platform::HeadlessPlatform desktop;
      Application app(desktop, environment_with({{"HOME", home_.path().string()}}));
      ASSERT_TRUE(app.build().ok());
      desktop.start(app.hooks());
      ASSERT_TRUE(desktop.show_window("popover").ok());
      desktop.fail(failing, "the desktop said no");
      desktop.deliver_page_message("popover", nlohmann::json{{"id", 1}, {"cmd", cmd}}.dump());
      desktop.drain();
      // The answer is taken as the last message sent, so anything sent after it would break this
      // line.
      auto answer = nlohmann::json::parse(desktop.sent_messages().back().second);
      EXPECT_FALSE(answer["ok"].get<bool>());
      EXPECT_EQ(answer["error"], "the desktop said no");
      EXPECT_TRUE(desktop.is_window_visible("popover"));
      for (const auto& [to, text] : desktop.sent_messages()) {
        EXPECT_FALSE(nlohmann::json::parse(text).contains("event") &&
                     nlohmann::json::parse(text)["event"] == "open-new-prompt");
      }
    }
  }
}

TEST_F(WindowsTest, WithoutLibraryWindowCommandsAnswerNullAndEmitNothing) {
  start();
  ASSERT_TRUE(platform_.show_window("popover").ok());
  // Destroyed directly, because a close request for the library would be cancelled and only hide
  // it.
  platform_.destroy_window("main");
  for (const char* cmd : {"open_main_window", "open_new_prompt"}) {
    auto answer = call("popover", cmd);
    EXPECT_TRUE(answer["ok"].get<bool>()) << cmd;
    EXPECT_TRUE(answer["value"].is_null()) << cmd;
  }
  // A missing library is no error: the popover is still put away and the policy stays regular, but
  // no event goes out, not even to the popover that asked.
  EXPECT_FALSE(platform_.is_window_visible("popover"));
  EXPECT_TRUE(events_sent_to("popover").empty());
  EXPECT_EQ(platform_.activation_policy(), ActivationPolicy::regular);
}

TEST_F(WindowsTest, FocusChangesReachOnlyThatWindowsPage) {
  start();
  platform_.set_focus("spotlight", true);
  platform_.set_focus("spotlight", false);
  auto events = events_sent_to("spotlight");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], (nlohmann::json{{"event", "focus-changed"}, {"payload", true}}));
  EXPECT_EQ(events[1], (nlohmann::json{{"event", "focus-changed"}, {"payload", false}}));
  EXPECT_TRUE(events_sent_to("main").empty());
}

}  // namespace
}  // namespace corvella::testing
