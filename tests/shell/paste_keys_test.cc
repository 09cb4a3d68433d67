// The user's own paste keystrokes: the settings file, the commands the
// settings window calls, and the keystroke and selection the paste uses.
#include <algorithm>
#include <fstream>

#include "shell/panel/paste.h"
#include "shell/panel/paste_keys_settings.h"
#include "shell/panel/previous_app.h"
#include "tests/shell/shell_fixture.h"

namespace corvella::testing {
namespace {

using platform::PasteKeystroke;

class PasteKeysTest : public ShellTest {
 protected:
  void SetUp() override {
    start();
    // The previous window is recorded through a free function rather than on app_, so each test
    // sets it to the empty identifier to start from a known state.
    record_previous_app("");
  }
  // The path comes from the running app, so a test that writes this file directly changes the same
  // file the settings commands read.
  std::filesystem::path file() const { return app_->paste_keys().file(); }
};

TEST_F(PasteKeysTest, TheFileLivesInTheConfigurationFolderAndStartsEmpty) {
  EXPECT_EQ(file().filename(), "paste-keys.json");
  EXPECT_EQ(file().parent_path(), app_->database_file().parent_path());
  auto listed = call("settings", "get_paste_keys");
  EXPECT_EQ(listed["ok"], true);
  EXPECT_EQ(listed["value"], nlohmann::json::array());
}

// "foot" replaces "Foot" in place: the entry keeps its first position, ahead of XTerm, but takes
// the new spelling and the new keys. Removing "FOOT" then drops it, so both commands match without
// regard to case.
TEST_F(PasteKeysTest, AddReplacesAClassWithoutRegardToCaseAndRemoveDropsIt) {
  EXPECT_EQ(call("settings", "add_paste_keys", {{"window_class", "Foot"}, {"paste_keys", "ctrl+shift+v"}})["ok"], true);
  EXPECT_EQ(call("settings", "add_paste_keys", {{"window_class", "XTerm"}, {"paste_keys", "shift+insert"}})["ok"], true);
  EXPECT_EQ(call("settings", "add_paste_keys", {{"window_class", "foot"}, {"paste_keys", "ctrl+v"}})["ok"], true);
  EXPECT_EQ(call("settings", "get_paste_keys")["value"],
            nlohmann::json::parse(R"([{"window_class":"foot","paste_keys":"ctrl+v"},
                                      {"window_class":"XTerm","paste_keys":"shift+insert"}])"));
  // What the page wrote is on disk, in the documented shape.
  std::ifstream in(file());
  auto on_disk = nlohmann::json::parse(in);
  // Three adds leave two entries on disk, because the third one replaced the first.
  EXPECT_EQ(on_disk["applications"].size(), 2u);
  EXPECT_EQ(call("settings", "remove_paste_keys", {{"window_class", "FOOT"}})["ok"], true);
  // Removing a class that has no entry is still a success, so the caller need not check the list
  // first.
  EXPECT_EQ(call("settings", "remove_paste_keys", {{"window_class", "absent"}})["ok"], true);
  EXPECT_EQ(call("settings", "get_paste_keys")["value"],
            nlohmann::json::parse(R"([{"window_class":"XTerm","paste_keys":"shift+insert"}])"));
}

TEST_F(PasteKeysTest, BadEntriesAreRefusedWithAReason) {
  struct Case {
    const char* window_class;
    const char* keys;
    const char* reason;
  };
  // One row for a keystroke outside the three supported ones, then two for the class name: empty,
  // and containing a space. The reasons are matched as substrings, so the rest of the message can
  // change freely.
  const Case cases[] = {
      {"Foot", "ctrl+alt+v", "paste_keys must be ctrl+v, ctrl+shift+v or shift+insert"},
      {"", "ctrl+v", "cannot be empty"},
      {"two words", "ctrl+v", "no spaces"},
  };
  for (const auto& c : cases) {
    auto answer = call("settings", "add_paste_keys", {{"window_class", c.window_class}, {"paste_keys", c.keys}});
    EXPECT_EQ(answer["ok"], false) << c.window_class;
    EXPECT_NE(answer["error"].get<std::string>().find(c.reason), std::string::npos) << answer["error"];
  }
  // The list must still be empty here: a refused entry may not be stored on the way to its error.
  EXPECT_EQ(call("settings", "get_paste_keys")["value"], nlohmann::json::array());
}

TEST_F(PasteKeysTest, AMalformedFileIsReportedNotOverwritten) {
  // An ofstream creates a file but not its folders, and without them the writes below would fail
  // silently.
  std::filesystem::create_directories(file().parent_path());
  // The rows break the file at different levels: not JSON at all, an entry without paste_keys, an
  // entry with unsupported keys, and valid JSON whose top level is an array instead of an object
  // with "applications".
  const std::pair<const char*, const char*> cases[] = {
      {"{not json", "is not JSON"},
      {R"({"applications": [{"window_class": "A"}]})", "entry 1"},
      {R"({"applications": [{"window_class": "A", "paste_keys": "alt+v"}]})", "paste keys are"},
      {R"([])", "\"applications\" list"},
  };
  for (const auto& [text, reason] : cases) {
    // The temporary stream is closed at the end of this statement, so the whole text is on disk
    // before the next call reads it. Opening it also truncates what the previous case wrote.
    std::ofstream(file()) << text;
    auto listed = call("settings", "get_paste_keys");
    EXPECT_EQ(listed["ok"], false) << text;
    EXPECT_NE(listed["error"].get<std::string>().find(reason), std::string::npos) << listed["error"];
    // Adding has to fail as well: saving a new list over a file that could not be parsed would
    // lose whatever the user had typed there. The byte-for-byte comparison below proves that the
    // file was left alone.
    EXPECT_EQ(call("settings", "add_paste_keys", {{"window_class", "B"}, {"paste_keys", "ctrl+v"}})["ok"], false);
    std::ifstream in(file());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
  }
}

struct RuleCase {
  const char* name;
  const char* rule_keys;  // nullptr: no rule for the focused class
  const char* keystroke;  // what open_paste_keys was asked for
  const char* posted;     // the log line
  bool primary;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in
// failures; without it the struct would be dumped as raw bytes.
void PrintTo(const RuleCase& c, std::ostream* out) { *out << c.name; }

class PasteRuleCases : public PasteKeysTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(PasteRuleCases, TheFocusedClassRuleChoosesTheKeystroke) {
  const auto& c = GetParam();
  // The rule is stored for "MyTerm", the class that gets the focus below. With a null rule_keys
  // the file stays absent and the built-in ctrl+v must be chosen.
  if (c.rule_keys) {
    ASSERT_EQ(call("settings", "add_paste_keys", {{"window_class", "MyTerm"}, {"paste_keys", c.rule_keys}})["ok"],
              true);
  }
  platform_.set_focused_window_class("MyTerm");
  // Cleared after the setup, so that the log examined below holds only calls made from the paste
  // onwards.
  platform_.clear_calls();
  ::testing::internal::CaptureStderr();
  call("spotlight", "paste_to_active_app", {{"text", "echo pasted"}});
  // The keystroke is posted by a worker after the command has been sent, so both the captured
  // stderr and the call log are complete only once the workers have finished.
  ASSERT_TRUE(wait_for_paste_workers());
  const std::string err = ::testing::internal::GetCapturedStderr();

  // Only the offers and the key press are collected, in call order. For Shift+Insert this gives
  // clipboard, primary, key down; an offer to PRIMARY after the key would come too late for the
  // target to read.
  std::vector<std::string> order;
  for (const auto& call : platform_.calls()) {
    if (call.name == "open_paste_keys") {
      EXPECT_EQ(call.args, std::vector<std::string>{c.keystroke});
    }
    // The paste's text goes to a selection through offer_passing_text (the user's content is saved first).
    if (call.name == "offer_passing_text") {
      ASSERT_EQ(call.args.size(), 2u);
      EXPECT_EQ(call.args[1], "echo pasted");
      order.push_back(call.name + " " + call.args[0]);
    }
    if (call.name == "paste_key_down") order.push_back(call.name);
  }
  // The clipboard always holds the text; PRIMARY too, before the key, for Shift+Insert.
  EXPECT_EQ(order, c.primary ? (std::vector<std::string>{"offer_passing_text clipboard", "offer_passing_text primary",
                                                         "paste_key_down"})
                             : (std::vector<std::string>{"offer_passing_text clipboard", "paste_key_down"}));
  // The trailing newline makes the match reach the end of the line, so a shorter message cannot
  // pass as the beginning of a longer one.
  EXPECT_NE(err.find(std::string("[Lumenark] ") + c.posted + "\n"), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, PasteRuleCases,
    ::testing::Values(RuleCase{"NoRule", nullptr, "ctrl+v", "Ctrl+V keystroke posted", false},
                      RuleCase{"ControlShiftV", "ctrl+shift+v", "ctrl+shift+v", "Ctrl+Shift+V keystroke posted", false},
                      RuleCase{"ShiftInsert", "shift+insert", "shift+insert",
                               "Shift+Insert keystroke posted (the text is in the PRIMARY selection too)", true}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// Unlike the settings commands, which answer an error for a malformed file, the paste logs that it
// ignores the file and carries on. One paste_key_up shows that the keystroke was posted and
// released.
TEST_F(PasteKeysTest, AMalformedFileStillPastesWithTheBuiltInKeys) {
  std::filesystem::create_directories(file().parent_path());
  std::ofstream(file()) << "{broken";
  platform_.clear_calls();
  ::testing::internal::CaptureStderr();
  call("spotlight", "paste_to_active_app", {{"text", "x"}});
  ASSERT_TRUE(wait_for_paste_workers());
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Ignoring the paste keys settings: "), std::string::npos) << err;
  const auto names = platform_.call_names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "paste_key_up"), 1);
}

}  // namespace
}  // namespace corvella::testing
