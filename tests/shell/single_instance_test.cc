// One instance per profile: the bus name, the hand-over before anything is
// opened, and what the running instance does with a second start's actions.
#include "shell/app/single_instance.h"

#include <gtest/gtest.h>

#include "shell/app/run.h"
#include "shell/panel/previous_app.h"
#include "tests/shell/shell_fixture.h"

namespace corvella::testing {
namespace {

using platform::InstanceRole;

TEST(InstanceNameTest, TheDefaultProfileUsesTheIdAndEveryOtherFolderItsOwnName) {
  const std::filesystem::path home_config = "/home/ada/.config";
  EXPECT_EQ(instance_name(home_config, home_config), "app.corvella.desktop");
  EXPECT_EQ(instance_name("/home/ada/.config/", home_config), "app.corvella.desktop");
  EXPECT_EQ(instance_name("/home/ada/x/../.config", home_config), "app.corvella.desktop");
  const std::string one = instance_name("/tmp/run-1/config", home_config);
  const std::string two = instance_name("/tmp/run-2/config", home_config);
  const std::string no_home = instance_name("/tmp/run-1/config", std::nullopt);
  EXPECT_NE(one, two);
  EXPECT_EQ(one, no_home);
  EXPECT_EQ(one, instance_name("/tmp/run-1/./config/", home_config));
  // A valid bus name: elements of letters, digits and underscores, none starting with a digit.
  EXPECT_EQ(one.rfind("app.corvella.desktop.p", 0), 0u) << one;
  EXPECT_EQ(one.size(), std::string("app.corvella.desktop.p").size() + 16) << one;
}

class HandOverTest : public ::testing::Test {
 protected:
  Environment env() const {
    return environment_with({{"HOME", home_.path().string()}, {"XDG_CONFIG_HOME", (home_.path() / "cfg").string()}});
  }
  std::filesystem::path database() const { return home_.path() / "cfg" / "app.corvella.desktop" / "lumenark.db"; }
  StartOptions options(std::vector<std::string> arguments) const {
    return std::get<StartOptions>(parse_command_line(arguments));
  }

  TempDir home_;
  platform::HeadlessPlatform platform_;
};

TEST_F(HandOverTest, ASecondStartHandsItsArgumentsOverAndExitsWithoutOpeningAnything) {
  platform_.set_instance_claim(platform::InstanceClaim{InstanceRole::handed_over, ""});
  EXPECT_EQ(run_application(platform_, env(), options({"--toggle-panel"})), 0);
  EXPECT_FALSE(std::filesystem::exists(database()));
  const auto requests = platform_.instance_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].name, instance_name(home_.path() / "cfg", home_.path() / ".config"));
  EXPECT_EQ(requests[0].arguments, (std::vector<std::string>{"--toggle-panel"}));
  EXPECT_TRUE(requests[0].start_if_none);
  EXPECT_EQ(requests[0].time_box, kHandOverTimeBox);
  EXPECT_EQ(platform_.call_names(), (std::vector<std::string>{"claim_instance"}));
}

TEST_F(HandOverTest, AQuitWithNobodyRunningExitsAtOnceAndStartsNothing) {
  EXPECT_EQ(run_application(platform_, env(), options({"--quit"})), 0);
  EXPECT_FALSE(std::filesystem::exists(database()));
  ASSERT_EQ(platform_.instance_requests().size(), 1u);
  EXPECT_FALSE(platform_.instance_requests()[0].start_if_none);
  EXPECT_EQ(platform_.call_names(), (std::vector<std::string>{"claim_instance"}));
}

TEST_F(HandOverTest, AQuitTheRunningOneDoesNotAnswerFailsWithTheReason) {
  platform_.set_instance_claim(platform::InstanceClaim{InstanceRole::alone, "the running Corvella did not answer"});
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run_application(platform_, env(), options({"--quit"})), 1);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("the running Corvella did not answer"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(database()));
}

TEST_F(HandOverTest, WithoutTheNameTheStartRunsAloneAndSaysWhy) {
  platform_.set_instance_claim(platform::InstanceClaim{InstanceRole::alone, "no session bus (nothing listens)"});
  platform_.set_display_error("no display here");  // ends the run right after the build
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run_application(platform_, env(), options({})), 101);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("no session bus (nothing listens)"), std::string::npos) << err;
  // It went on to build: the library was opened.
  EXPECT_TRUE(std::filesystem::exists(database()));
}

// The running instance, given a second start's command line.
class HandedOverActionsTest : public ShellTest {
 protected:
  void start_with(const std::vector<std::string>& arguments) {
    app_ = std::make_unique<Application>(platform_, environment_with({{"HOME", home_.path().string()}}),
                                         std::get<StartOptions>(parse_command_line(arguments)));
    ASSERT_TRUE(app_->build().ok());
    platform_.start(app_->hooks());
    platform_.drain();
  }
  bool visible(const char* label) const { return platform_.window(label)->visible; }
  int events_named(const std::string& label, const std::string& name) const {
    int count = 0;
    for (const auto& event : events_sent_to(label)) count += event["event"] == name ? 1 : 0;
    return count;
  }
  // Hides everything, as a user who closed the windows.
  void hide_all() {
    for (const auto& label : platform_.window_labels()) ASSERT_TRUE(platform_.hide_window(label).ok());
    platform_.clear_calls();
  }
};

TEST_F(HandedOverActionsTest, EachActionDoesWhatItsOptionSays) {
  struct Case {
    std::vector<std::string> arguments;
    bool main, spotlight;
  };
  const Case cases[] = {
      {{}, true, false},
      {{"--show-library"}, true, false},
      {{"--hidden"}, false, false},
      {{"--toggle-panel"}, false, true},
      {{"--hidden", "--toggle-panel"}, false, true},
      {{"--bogus"}, false, false},
      {{"--version"}, false, false},
  };
  start_with({});
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    hide_all();
    ASSERT_TRUE(platform_.hand_over(c.arguments));
    platform_.drain();
    EXPECT_EQ(visible("main"), c.main);
    EXPECT_EQ(visible("spotlight"), c.spotlight);
    if (c.main) {
      EXPECT_TRUE(platform_.window("main")->focused);
    }
  }
  EXPECT_FALSE(platform_.exit_status().has_value());
}

TEST_F(HandedOverActionsTest, TogglePanelRecordsTheWindowInFrontAsTheShortcutDoes) {
  start_with({});
  hide_all();
  platform_.set_frontmost_window("0x4a00007");
  ASSERT_TRUE(platform_.hand_over({"--toggle-panel"}));
  platform_.drain();
  EXPECT_TRUE(visible("spotlight"));
  EXPECT_EQ(copy_previous_app(), "0x4a00007");
  EXPECT_EQ(events_named("spotlight", "spotlight-shown"), 1);
  // A second one closes it, as a second press does.
  ASSERT_TRUE(platform_.hand_over({"--toggle-panel"}));
  platform_.drain();
  EXPECT_FALSE(visible("spotlight"));
}

TEST_F(HandedOverActionsTest, NewPromptWaitsUntilTheLibraryPageCanHearIt) {
  start_with({"--hidden", "--new-prompt"});
  // Shown at once; the page has not spoken yet, so the event would be lost.
  EXPECT_TRUE(visible("main"));
  EXPECT_EQ(events_named("main", "open-new-prompt"), 0);
  // Its first message: it listens now.
  (void)call("main", "check_accessibility");
  EXPECT_EQ(events_named("main", "open-new-prompt"), 1);
  (void)call("main", "check_accessibility");
  EXPECT_EQ(events_named("main", "open-new-prompt"), 1);
  // Handed over later, it goes at once, as the popover's New Prompt does.
  hide_all();
  ASSERT_TRUE(platform_.hand_over({"--new-prompt"}));
  platform_.drain();
  EXPECT_TRUE(visible("main"));
  EXPECT_EQ(events_named("main", "open-new-prompt"), 2);
}

TEST_F(HandedOverActionsTest, AStartsOwnActionsRunOnceItIsSetUp) {
  start_with({"--hidden", "--toggle-panel"});
  EXPECT_FALSE(visible("main"));
  EXPECT_TRUE(visible("spotlight"));
  EXPECT_TRUE(platform_.grabbed_shortcut().has_value());
}

TEST_F(HandedOverActionsTest, AStartsOwnQuitAfterSetUpTakesTheQuitPath) {
  start_with({"--show-library", "--quit"});
  EXPECT_TRUE(visible("main"));
  EXPECT_EQ(events_named("main", "flush-requested"), 1);
  (void)call("main", "edits_flushed");
  EXPECT_EQ(platform_.exit_status(), 0);
}

// A client that hands over the same useless command line again and again
// must not fill the log: a few lines, then a count.
TEST_F(HandedOverActionsTest, AFloodOfIgnoredHandOversWritesAFewLinesNotOneEach) {
  start_with({});
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 2000; ++i) {
    ASSERT_TRUE(platform_.hand_over({"--bogus"}));
    platform_.drain();
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  std::size_t lines = 0;
  for (char c : err) lines += c == '\n' ? 1 : 0;
  EXPECT_NE(err.find("Ignoring a handed-over command line that asks for no action"), std::string::npos) << err;
  // The burst, plus a count for each interval the loop may have taken.
  EXPECT_LE(lines, 10u) << err;
  EXPECT_FALSE(platform_.exit_status().has_value());
}

}  // namespace
}  // namespace corvella::testing
