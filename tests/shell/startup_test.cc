// Building the application: services in order, the database migrated before
// any window, failures ending with status 101, and the exit-request rule.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include "shell/app/config_dir.h"
#include "shell/app/exit_rule.h"
#include "shell/app/run.h"
#include "tests/shell/shell_fixture.h"

namespace corvella::testing {
namespace {

// Runs the application on a headless platform, with an environment made from the values given in
// the test, so paths and exit statuses can be checked without a desktop. Some tests use the
// fixture's start(), others construct Application themselves to look between build() and run().
// The failure tests go through run_application with a platform of their own and read its status
// and stderr. Migration and service start belong to build(), the event loop to run(), and a
// request_exit that is granted ends that loop.
class StartupTest : public ShellTest {};

TEST_F(StartupTest, RegistersTheEightServicesInOrderAndMigratesBeforeAnyWindow) {
  app_ = std::make_unique<Application>(platform_, environment_with({{"HOME", home_.path().string()}}));
  ASSERT_TRUE(app_->build().ok());
  EXPECT_EQ(app_->services().names(), (std::vector<std::string>{"opener", "sql", "clipboard", "updater", "process",
                                                                "autostart", "shell-open", "global-shortcut"}));
  const auto file = home_.path() / ".config" / "app.corvella.desktop" / "lumenark.db";
  EXPECT_EQ(app_->database_file(), file);
  // sqlite_master lists a table only once it has been created, so a count of 1 here shows that
  // build() itself ran the migration and did not leave it to run().
  EXPECT_EQ(count_rows(file, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'prompts'"), 1);
  EXPECT_TRUE(platform_.window_labels().empty());
}

// A running app keeps a copy of the library made that day.
TEST_F(StartupTest, AStartedAppBacksTheLibraryUpOnceADay) {
  start();
  const auto folder = home_.path() / ".config" / "app.corvella.desktop" / "backups";
  auto daily_backups = [&] {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    // With the error code, a missing folder gives an empty list instead of an exception, and the
    // size check reports it.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      if (entry.path().filename().string().ends_with("-daily.db")) found.push_back(entry.path());
    }
    return found;
  };
  // The copy is made on the database worker: a call queued behind it answers after it.
  call("main", "store.count_summary");
  // An assertion that stops the test, because front() on an empty vector is undefined.
  ASSERT_EQ(daily_backups().size(), 1u);
  EXPECT_GT(count_rows(daily_backups().front(), "SELECT COUNT(*) FROM sqlite_master WHERE name = 'prompts'"), 0);
  // The library window taking the focus the same day makes no second one.
  platform_.set_focus("main", true);
  // Waits for the database worker again; without it a second copy could still be queued when the
  // files are counted.
  call("main", "store.count_summary");
  EXPECT_EQ(daily_backups().size(), 1u);
}

TEST_F(StartupTest, ConfigurationFolderFollowsXdgRules) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string expected;  // empty: an error
  };
  // An absolute XDG_CONFIG_HOME wins and needs no HOME. An empty or relative one counts as unset
  // and falls back to .config under HOME; with neither there is an error.
  const Case cases[] = {
      {{{"HOME", "/home/ada"}}, "/home/ada/.config/app.corvella.desktop"},
      {{{"HOME", "/home/ada"}, {"XDG_CONFIG_HOME", "/cfg"}}, "/cfg/app.corvella.desktop"},
      {{{"HOME", "/home/ada"}, {"XDG_CONFIG_HOME", ""}}, "/home/ada/.config/app.corvella.desktop"},
      {{{"HOME", "/home/ada"}, {"XDG_CONFIG_HOME", "relative/cfg"}}, "/home/ada/.config/app.corvella.desktop"},
      {{{"XDG_CONFIG_HOME", "/cfg"}}, "/cfg/app.corvella.desktop"},
      {{}, ""},
  };
  for (const auto& c : cases) {
    auto folder = configuration_directory(platform_, environment_with(c.env));
    if (c.expected.empty()) {
      EXPECT_FALSE(folder.ok());
    } else {
      ASSERT_TRUE(folder.ok()) << folder.error().message;
      EXPECT_EQ(folder->string(), c.expected);
    }
  }
}

TEST_F(StartupTest, BuildFailureExitsWith101BeforeAnyWindow) {
  // The configuration folder's parent is a file, so the folder cannot exist.
  std::ofstream(home_.path() / "not-a-folder") << "x";
  platform::HeadlessPlatform desktop;
  ::testing::internal::CaptureStderr();
  int status = run_application(desktop, environment_with({{"XDG_CONFIG_HOME", (home_.path() / "not-a-folder").string()}}));
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 101);
  // Only the beginning is compared: it names the service that failed, and the text after it may
  // vary.
  EXPECT_NE(err.find("[Lumenark] Failed to build the application: sql service:"), std::string::npos) << err;
  EXPECT_TRUE(desktop.window_labels().empty());
  EXPECT_FALSE(desktop.running());
}

TEST_F(StartupTest, NoDisplayIsABuildFailure) {
  platform::HeadlessPlatform desktop;
  desktop.set_display_error("cannot open the X display (DISPLAY is not set)");
  ::testing::internal::CaptureStderr();
  int status = run_application(desktop, environment_with({{"HOME", home_.path().string()}}));
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 101);
  // The whole of stderr is compared, so one line is all that may be printed, here without a
  // service name.
  EXPECT_EQ(err, "[Lumenark] Failed to build the application: cannot open the X display (DISPLAY is not set)\n");
}

TEST_F(StartupTest, ExitRequestsNeedQuitUnlessRestart) {
  start();
  EXPECT_FALSE(app_->request_exit(0, ExitKind::exit));
  EXPECT_FALSE(platform_.exit_status().has_value());
  EXPECT_TRUE(app_->request_exit(0, ExitKind::restart));
  EXPECT_EQ(platform_.exit_status(), 0);

  // Set only after the restart was granted, so that grant cannot be owed to the flag.
  set_force_quit();
  EXPECT_TRUE(app_->request_exit(0, ExitKind::exit));
}

TEST_F(StartupTest, LoopRunsUntilAGrantedExit) {
  app_ = std::make_unique<Application>(platform_, environment_with({{"HOME", home_.path().string()}}));
  ASSERT_TRUE(app_->build().ok());
  // A refused request first, then the quit command's path.
  platform_.post_to_main([&] { app_->request_exit(3, ExitKind::exit); });
  // Runs after the refused request in the same loop. Had that one been granted, the loop would
  // have stopped and run() would answer 3 instead of 0.
  platform_.post_to_main([&] {
    EXPECT_TRUE(platform_.running());
    set_force_quit();
    app_->request_exit(0, ExitKind::exit);
  });
  EXPECT_EQ(app_->run(), 0);
}

}  // namespace
}  // namespace corvella::testing
