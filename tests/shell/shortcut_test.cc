// The panel's global shortcut as the user's: its name, the file that keeps
// it, a combination another program holds, and changing it from settings.
#include <fstream>

#include "shell/app/app_config.h"
#include "shell/panel/shortcut_settings.h"
#include "tests/shell/shell_fixture.h"

namespace corvella::testing {
namespace {

// The rows go through parse_shortcut and then through both writers, so reading and writing are
// checked as a pair. "shift+super+ctrl+alt+z" comes back with the modifiers as super, ctrl, alt,
// shift and the key last, whatever order was typed. "Control" is taken as another spelling of
// ctrl, and the name is lower case while the label is capitalised.
TEST(ShortcutName, ReadsAnyOrderAndCaseAndWritesOneForm) {
  struct Case {
    const char* text;
    const char* name;
    const char* label;
  };
  const Case cases[] = {
      {"super+alt+p", "super+alt+p", "Super+Alt+P"},
      {"Alt+Super+P", "super+alt+p", "Super+Alt+P"},
      {"ctrl+shift+K", "ctrl+shift+k", "Ctrl+Shift+K"},
      {"Control+Alt+7", "ctrl+alt+7", "Ctrl+Alt+7"},
      {"shift+super+ctrl+alt+z", "super+ctrl+alt+shift+z", "Super+Ctrl+Alt+Shift+Z"},
  };
  for (const auto& c : cases) {
    auto shortcut = parse_shortcut(c.text);
    // An assertion, because the lines below dereference the result; a row that does not parse ends
    // the test there.
    ASSERT_TRUE(shortcut.ok()) << c.text << ": " << shortcut.error().message;
    EXPECT_EQ(shortcut_name(*shortcut), c.name) << c.text;
    EXPECT_EQ(shortcut_label(*shortcut), c.label) << c.text;
  }
}

// Shift alone does not count as enough of a modifier, so "shift+p" fails for the same reason as
// "p". Empty text and the empty part inside "super++p" are refused as unknown parts, not skipped
// over.
TEST(ShortcutName, RefusesWhatCannotBeAGlobalShortcut) {
  struct Case {
    const char* text;
    const char* reason;
  };
  const Case cases[] = {
      {"p", "needs Super, Ctrl or Alt"},
      {"shift+p", "needs Super, Ctrl or Alt"},
      {"super+alt", "has no letter or digit"},
      {"", "neither a modifier"},
      {"super+alt+p+q", "more than one key"},
      {"ctrl+ctrl+p", "names ctrl twice"},
      {"super+alt+F5", "neither a modifier nor a letter or digit"},
      {"super++p", "neither a modifier"},
      {"super+alt+é", "neither a modifier"},
  };
  for (const auto& c : cases) {
    auto shortcut = parse_shortcut(c.text);
    ASSERT_FALSE(shortcut.ok()) << c.text;
    // The reason is looked for anywhere in the message, so the wording around it may change
    // without breaking the row.
    EXPECT_NE(shortcut.error().message.find(c.reason), std::string::npos) << c.text << ": " << shortcut.error().message;
  }
}

// Tests that need a stored choice call write_file before start(), since the file is read during
// start-up.
class ShortcutTest : public ShellTest {
 protected:
  std::filesystem::path folder() const { return home_.path() / ".config" / config::kBundleIdentifier; }
  std::filesystem::path file() const { return folder() / kShortcutFile; }
  void write_file(const std::string& text) {
    // An ofstream does not create missing folders; without this the write would fail silently and
    // the test would run with no file. The temporary stream on the next line closes at the end of
    // its statement, so the text is on disk before start().
    std::filesystem::create_directories(folder());
    std::ofstream(file()) << text;
  }
  // Answers an empty string when nothing is grabbed, so a comparison fails with a readable value
  // instead of dereferencing an empty optional.
  std::string grabbed() const {
    auto shortcut = platform_.grabbed_shortcut();
    return shortcut ? shortcut_name(*shortcut) : "";
  }
};

TEST_F(ShortcutTest, TheDefaultIsSuperAltPAndNothingIsWrittenUntilTheUserChooses) {
  start();
  EXPECT_EQ(grabbed(), "super+alt+p");
  // The replies are compared as parsed JSON: key order and spacing do not matter, but a field
  // added to the reply must be added here and in the taken-shortcut test too.
  EXPECT_EQ(call("settings", "get_shortcut")["value"],
            nlohmann::json::parse(R"({"shortcut":"super+alt+p","label":"Super+Alt+P","problem":null,"path":"x11","trigger":null,"pathProblem":null,"desktop":{"gnome":false,"binding":null,"place":null,"command":null,"problem":"this desktop keeps no custom shortcuts Corvella can set up"}})"));
  EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(ShortcutTest, TheChosenShortcutIsGrabbedAtStart) {
  write_file(R"({"toggle_panel": "ctrl+alt+k"})");
  start();
  EXPECT_EQ(grabbed(), "ctrl+alt+k");
}

TEST_F(ShortcutTest, ABrokenFileFallsBackToTheDefaultAndSaysSo) {
  write_file("{not json");
  ::testing::internal::CaptureStderr();
  start();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(grabbed(), "super+alt+p");
  EXPECT_NE(err.find("shortcut.json is not"), std::string::npos) << err;
}

// Another program holding the key used to end start-up with status 101.
TEST_F(ShortcutTest, ATakenShortcutLeavesTheAppRunningAndTheSettingsWindowSaysWhichKey) {
  // The failure is tied to this one combination, so the later grab of ctrl+alt+k goes through.
  platform_.fail("grab_shortcut super+alt+p", "Super+Alt+P is held by another application");
  ::testing::internal::CaptureStderr();
  start();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(platform_.exit_status().has_value());
  EXPECT_NE(err.find("Super+Alt+P is held by another application. Choose another shortcut in Settings."),
            std::string::npos)
      << err;
  // The library maps once its page is loaded: the settings come forward when it has the focus.
  platform_.set_focus("main", true);
  EXPECT_TRUE(platform_.window("settings")->visible);
  EXPECT_TRUE(platform_.window("settings")->focused);
  auto tray = platform_.tray_icon();
  ASSERT_TRUE(tray);
  // The same problem text must reach three places: standard error, the tray tooltip and the reply
  // to get_shortcut.
  EXPECT_NE(tray->tooltip.find("Super+Alt+P is held by another application"), std::string::npos) << tray->tooltip;
  EXPECT_EQ(call("settings", "get_shortcut")["value"]["problem"], "Super+Alt+P is held by another application");

  // The user records another: it is grabbed, kept, and the problem is gone.
  auto changed = call("settings", "set_shortcut", {{"shortcut", "ctrl+alt+k"}});
  ASSERT_EQ(changed["ok"], true) << changed;
  EXPECT_EQ(changed["value"], nlohmann::json::parse(R"({"shortcut":"ctrl+alt+k","label":"Ctrl+Alt+K","problem":null,"path":"x11","trigger":null,"pathProblem":null,"desktop":{"gnome":false,"binding":null,"place":null,"command":null,"problem":"this desktop keeps no custom shortcuts Corvella can set up"}})"));
  EXPECT_EQ(grabbed(), "ctrl+alt+k");
  // A successful change must also clear the problem from the tooltip, not just from the reply.
  EXPECT_EQ(platform_.tray_icon()->tooltip, "Corvella");
  std::ifstream in(file());
  EXPECT_EQ(nlohmann::json::parse(in), nlohmann::json::parse(R"({"toggle_panel":"ctrl+alt+k"})"));
}

// Builds the application itself instead of using the fixture's start(), because it needs the
// --hidden option. The home folder and the platform are declared first and so outlive the
// application that uses them.
TEST(ShortcutTaken, StartedHiddenTheSettingsWindowIsTheOneShown) {
  TempDir home;
  platform::HeadlessPlatform platform;
  platform.fail("grab_shortcut super+alt+p", "Super+Alt+P is held by another application");
  Application app(platform, environment_with({{"HOME", home.path().string()}}), std::get<StartOptions>(parse_command_line({"--hidden"})));
  ASSERT_TRUE(app.build().ok());
  platform.start(app.hooks());
  // Runs the work queued by the start; the window checks below depend on it.
  platform.drain();
  EXPECT_FALSE(platform.exit_status().has_value());
  EXPECT_TRUE(platform.window("settings")->visible);
  EXPECT_FALSE(platform.window("main")->visible);
}

// The two refusals come from different steps: super+shift+j parses but cannot be grabbed, while
// shift+j fails in parsing. After both, ctrl+alt+k must still be the grabbed shortcut and the one
// in the file.
TEST_F(ShortcutTest, ARefusedChangeKeepsTheOldShortcutAndTheFile) {
  write_file(R"({"toggle_panel": "ctrl+alt+k"})");
  platform_.fail("grab_shortcut super+shift+j", "Super+Shift+J is held by another application");
  start();
  auto refused = call("settings", "set_shortcut", {{"shortcut", "super+shift+j"}});
  EXPECT_EQ(refused["ok"], false);
  // Searches the whole reply as text, so the test does not fix which field carries the message.
  EXPECT_NE(refused.dump().find("Super+Shift+J is held by another application"), std::string::npos) << refused;
  auto malformed = call("settings", "set_shortcut", {{"shortcut", "shift+j"}});
  EXPECT_EQ(malformed["ok"], false);
  EXPECT_NE(malformed.dump().find("needs Super, Ctrl or Alt"), std::string::npos) << malformed;
  EXPECT_EQ(grabbed(), "ctrl+alt+k");
  std::ifstream in(file());
  EXPECT_EQ(nlohmann::json::parse(in)["toggle_panel"], "ctrl+alt+k");
  // The shortcut still opens the panel.
  ASSERT_TRUE(platform_.press_shortcut(platform::KeyState::pressed));
  platform_.drain();
  EXPECT_TRUE(platform_.window("spotlight")->visible);
}

}  // namespace
}  // namespace corvella::testing
