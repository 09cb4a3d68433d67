// Where no tray shows the icon: the pages are told, a start at login sends
// one notice naming the shortcut (unless turned off), and the library's own
// menu does what the tray's Settings and Quit did.
#include <gtest/gtest.h>

#include <fstream>

#include "shell/app/start_options.h"
#include "shell/tray/tray_presence.h"
#include "tests/shell/shell_fixture.h"

namespace corvella::testing {
namespace {

struct Start {
  TempDir home;
  platform::HeadlessPlatform platform;
  std::unique_ptr<Application> app;

  explicit Start(std::vector<std::string> arguments, const std::string& notices = {}) {
    const auto folder = home.path() / ".config" / "app.corvella.desktop";
    std::filesystem::create_directories(folder);
    if (!notices.empty()) std::ofstream(folder / "notices.json") << notices;
    std::ofstream(folder / "shortcut.json") << R"({"toggle_panel": "ctrl+alt+k"})";
    app = std::make_unique<Application>(platform, environment_with({{"HOME", home.path().string()}}),
                                        std::get<StartOptions>(parse_command_line(arguments)));
    EXPECT_TRUE(app->build().ok());
    platform.start(app->hooks());
    platform.drain();
  }
  // The desktop's word on the tray, as the backend tells it.
  void tray_shown(bool shown) {
    auto tray = platform.tray_icon();
    ASSERT_TRUE(tray.has_value());
    ASSERT_TRUE(tray->on_shown);
    tray->on_shown(shown);
    platform.drain();
  }
  std::vector<std::string> notices() const {
    std::vector<std::string> texts;
    for (const auto& call : platform.calls()) {
      if (call.name == "show_notice") texts.push_back(call.args.at(0));
    }
    return texts;
  }
};

TEST(NoTray, AStartAtLoginSendsOneNoticeNamingTheShortcut) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string notices;                 // notices.json, none when empty
    std::vector<bool> tray;              // the desktop's words, in order
    std::vector<std::string> expected;
  };
  const std::string text = "Corvella is running \u2014 press Ctrl+Alt+K";
  const std::vector<Case> cases = {
      {"hidden, no tray, told twice", {"--hidden"}, "", {false, false}, {text}},
      {"hidden, no tray, a tray comes and goes", {"--hidden"}, "", {false, true, false}, {text}},
      {"hidden, a tray first, then none", {"--hidden"}, "", {true, false}, {}},
      {"hidden, the notice turned off", {"--hidden"}, R"({"login_notice": false})", {false}, {}},
      {"hidden, the setting turned on", {"--hidden"}, R"({"login_notice": true})", {false}, {text}},
      {"started by hand", {}, "", {false}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Start start(c.arguments, c.notices);
    for (bool shown : c.tray) start.tray_shown(shown);
    EXPECT_EQ(start.notices(), c.expected);
  }
}

class NoTrayPages : public ShellTest {};

TEST_F(NoTrayPages, AreToldWhetherATrayShowsTheIconAndTheLibraryMenuStandsInForItsItems) {
  start();
  EXPECT_EQ(call("main", "get_tray")["value"]["shown"], nullptr);  // not settled yet
  auto tray = platform_.tray_icon();
  ASSERT_TRUE(tray && tray->on_shown);
  tray->on_shown(false);
  platform_.drain();
  EXPECT_EQ(call("main", "get_tray")["value"]["shown"], false);
  const auto events = events_sent_to("main");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), (nlohmann::json{{"event", "tray-changed"}, {"payload", {{"shown", false}}}}));

  EXPECT_EQ(call("main", "set_login_notice", {{"enabled", false}})["value"], nullptr);
  EXPECT_EQ(call("main", "get_tray")["value"]["loginNotice"], false);

  EXPECT_EQ(call("main", "library_menu", {{"item", "sideways"}})["ok"], false);
  EXPECT_EQ(call("main", "library_menu", {{"item", "settings"}})["ok"], true);
  EXPECT_TRUE(platform_.window("settings")->visible);
  FORCE_QUIT.store(false);
  EXPECT_EQ(call("main", "library_menu", {{"item", "quit"}})["ok"], true);
  // The same path as the tray's Quit: the library stores its edits first.
  EXPECT_EQ(call("main", "edits_flushed")["value"], nullptr);
  EXPECT_EQ(platform_.exit_status(), 0);
  EXPECT_TRUE(force_quit_requested());
}

}  // namespace
}  // namespace corvella::testing
