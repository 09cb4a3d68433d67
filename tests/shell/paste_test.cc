// The paste command and its worker on the headless desktop: calls in order,
// the waits between them, and the diagnostic lines.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "shell/panel/paste.h"
#include "shell/panel/previous_app.h"
#include "tests/shell/shell_fixture.h"

namespace corvella::testing {
namespace {

using platform::Activation;
using std::chrono::milliseconds;

// Upper bound on how late a wait may end on a loaded two-core machine.
constexpr auto kLateness = milliseconds(400);

// getline drops the newline and yields no empty last line, so "a\nb\n" gives two entries and an
// empty text gives none.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class PasteTest : public ShellTest {
 protected:
  void SetUp() override {
    start();
    // The start's daily backup logs from the database worker when it is done;
    // one call through the same worker puts that line before any capture.
    call("main", "store.count_prompts", {{"collection_id", nullptr}});
    record_previous_app("");
  }
  // The recorded window is cleared again so that an identifier set by one test does not reach the
  // next.
  void TearDown() override { record_previous_app(""); }

  // Runs one paste and answers its stderr once the worker has finished.
  std::string paste(const std::string& text, nlohmann::json* answer = nullptr) {
    ::testing::internal::CaptureStderr();
    // Capture starts before the call, because lines may be written both while the command runs and
    // later from the worker. It must end only after the wait; otherwise the worker's last lines
    // would be missing.
    auto reply = call("spotlight", "paste_to_active_app", {{"text", text}});
    EXPECT_TRUE(wait_for_paste_workers());
    if (answer) *answer = reply;
    return ::testing::internal::GetCapturedStderr();
  }

  // Filters the platform's log without reordering it. The entries keep their arguments and time
  // stamps, so callers can check order, arguments and waits from one list.
  std::vector<platform::RecordedCall> calls_named(std::initializer_list<std::string> names) {
    std::vector<platform::RecordedCall> out;
    for (const auto& call : platform_.calls()) {
      if (std::find(names.begin(), names.end(), call.name) != names.end()) out.push_back(call);
    }
    return out;
  }
};

TEST_F(PasteTest, FullPasteRunsItsStepsInOrderWithTheirWaits) {
  // The panel has to be visible first, or the check that it is hidden after the paste would prove
  // nothing.
  ASSERT_TRUE(platform_.show_window("spotlight").ok());
  record_previous_app("0x2a00007");
  platform_.clear_calls();

  nlohmann::json answer;
  const std::string err = paste("Hello", &answer);
  EXPECT_EQ(answer["ok"], true);
  EXPECT_TRUE(answer["value"].is_null());
  EXPECT_EQ(platform_.clipboard(), "Hello");
  EXPECT_FALSE(platform_.window("spotlight")->visible);

  // The user's clipboard is saved before the prompt goes there.
  auto calls = calls_named({"synthetic_input_available", "save_selection", "offer_passing_text", "hide_window",
                            "activate_window", "open_paste_keys", "paste_key_down", "paste_key_up"});
  std::vector<std::string> names;
  for (const auto& c : calls) names.push_back(c.name);
  // This is an ASSERT because the checks below index into calls by position: 3 is hide_window, 4
  // activate_window, 5 open_paste_keys, 6 and 7 the key down and up.
  ASSERT_EQ(names, (std::vector<std::string>{"synthetic_input_available", "save_selection", "offer_passing_text",
                                             "hide_window", "activate_window", "open_paste_keys", "paste_key_down",
                                             "paste_key_up"}));
  EXPECT_EQ(calls[3].args, std::vector<std::string>{"spotlight"});
  EXPECT_EQ(calls[4].args, std::vector<std::string>{"0x2a00007"});

  // The three waits are measured from the recorded times: hiding to activation, activation to
  // opening the keys, and key down to key up.
  const auto before_activation = calls[4].at - calls[3].at;
  const auto before_keystroke = calls[5].at - calls[4].at;
  const auto hold = calls[7].at - calls[6].at;
  // The lower bounds are strict, since a wait cut short is a real failure. The upper bounds add
  // kLateness, because a sleeping thread may wake late on a busy machine.
  EXPECT_GE(before_activation, kBeforeActivation);
  EXPECT_LT(before_activation, kBeforeActivation + kLateness);
  EXPECT_GE(before_keystroke, kBeforeKeystroke);
  EXPECT_LT(before_keystroke, kBeforeKeystroke + kLateness);
  EXPECT_GE(hold, kKeyHold);
  EXPECT_LT(hold, kKeyHold + kLateness);

  EXPECT_EQ(lines_of(err), (std::vector<std::string>{
                               "[Lumenark] Clipboard written (what it held goes back after the paste)",
                               "[Lumenark] Synthetic input (XTEST) available: true",
                               "[Lumenark] Previous window id: \"0x2a00007\"",
                               "[Lumenark] Activating window 0x2a00007 \u2192 true",
                               "[Lumenark] Ctrl+V keystroke posted",
                           }));
}

// One run of the worker: recorded is the previous window's identifier, activation is what the
// platform answers for it, trusted is the XTEST answer, and keys says whether opening the paste
// keys can succeed.
struct WorkerCase {
  const char* name;
  std::string recorded;
  Activation activation;
  bool trusted;
  bool keys;
  std::vector<std::string> lines;  // after "Clipboard written"
  bool key_posted;
};

void PrintTo(const WorkerCase& c, std::ostream* out) { *out << c.name; }

class PasteWorkerCases : public PasteTest, public ::testing::WithParamInterface<WorkerCase> {};

TEST_P(PasteWorkerCases, LogsWhereTheStepRunsAndStillTriesTheKeystroke) {
  const auto& c = GetParam();
  record_previous_app(c.recorded);
  platform_.set_synthetic_input(c.trusted);
  platform_.set_paste_keys_available(c.keys);
  // With an empty identifier there is no window to prepare an answer for, and the worker is
  // expected to skip the activation altogether.
  if (!c.recorded.empty()) platform_.set_activation(c.recorded, c.activation);
  platform_.clear_calls();

  auto lines = lines_of(paste("text"));
  // Erasing begin() of an empty vector is undefined, so an empty log has to stop the test here.
  ASSERT_FALSE(lines.empty());
  // The first line is the clipboard message, which is the same for these cases and is left out of
  // their expected lines.
  lines.erase(lines.begin());
  EXPECT_EQ(lines, c.lines);
  const auto names = platform_.call_names();
  // A window that is gone or refuses activation still counts as one attempt; only the empty
  // identifier gives none.
  EXPECT_EQ(std::count(names.begin(), names.end(), "activate_window"), c.recorded.empty() ? 0 : 1);
  // Opening the keys is attempted even when XTEST was reported missing. That attempt produces the
  // final "Cannot post" line, and no key up follows it.
  EXPECT_EQ(std::count(names.begin(), names.end(), "open_paste_keys"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "paste_key_up"), c.key_posted ? 1 : 0);
}

const std::string kGranted = "[Lumenark] Synthetic input (XTEST) available: true";
const std::string kPosted = "[Lumenark] Ctrl+V keystroke posted";

INSTANTIATE_TEST_SUITE_P(
    Cases, PasteWorkerCases,
    ::testing::Values(
        WorkerCase{"EmptyIdentifier", "", Activation::activated, true, true,
                   {kGranted, "[Lumenark] Previous window id: \"\"", kPosted}, true},
        WorkerCase{"WindowGone", "0x51", Activation::not_found, true, true,
                   {kGranted, "[Lumenark] Previous window id: \"0x51\"", "[Lumenark] No window found for 0x51",
                    kPosted},
                   true},
        WorkerCase{"ActivationRefused", "0x52", Activation::refused, true, true,
                   {kGranted, "[Lumenark] Previous window id: \"0x52\"",
                    "[Lumenark] Activating window 0x52 \u2192 false", kPosted},
                   true},
        WorkerCase{"NoSyntheticInput", "", Activation::activated, false, false,
                   {"[Lumenark] Synthetic input (XTEST) available: false",
                    "[Lumenark] \u26a0 This X server has no XTEST extension, so Corvella cannot post the paste "
                    "keystroke.",
                    "[Lumenark] \u26a0 The prompt is on the clipboard: paste it with Ctrl+V (Ctrl+Shift+V in a "
                    "terminal).",
                    "[Lumenark] Previous window id: \"\"",
                    "[Lumenark] Cannot post the paste keystroke: the X server offers no XTEST extension; the text "
                    "stays on the clipboard to paste by hand"},
                   false}),
    [](const auto& test_param) { return std::string(test_param.param.name); });

TEST_F(PasteTest, TextOfAnySizeAndContentReachesTheClipboardUnchanged) {
  // One MiB of text with a newline at every 97th byte, so that size and line breaks are tested
  // together.
  std::string big(1 << 20, 'x');
  for (std::size_t i = 0; i < big.size(); i += 97) big[i] = '\n';
  // The empty string comes last, after the large text, so it must replace the clipboard's content
  // rather than be skipped as nothing to write.
  const std::string cases[] = {"line one\nline two\r\n\ttabbed", "emoji \xF0\x9F\x98\x80 and \xC3\xA9", big, ""};
  for (const auto& text : cases) {
    nlohmann::json answer;
    paste(text, &answer);
    EXPECT_EQ(answer["ok"], true);
    EXPECT_EQ(platform_.clipboard(), text);
  }
}

// The restore setting decides how the prompt reaches the clipboard: through save_selection and
// offer_passing_text when on, through write_clipboard_text when off. Each row makes the write of
// its own route fail.
TEST_F(PasteTest, AFailedClipboardWriteAnswersItsErrorAndDoesNothingElse) {
  struct Case {
    bool restore;
    const char* failing;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {true, "offer_passing_text", {"synthetic_input_available", "save_selection", "offer_passing_text"}},
      {false, "write_clipboard_text", {"synthetic_input_available", "write_clipboard_text"}},
  };
  ASSERT_TRUE(platform_.show_window("spotlight").ok());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing);
    ASSERT_EQ(call("settings", "set_clipboard_restore", {{"enabled", c.restore}})["ok"], true);
    // Another owner's text is put on the clipboard first, so the check for "mine" below shows that
    // the failed write did not disturb it.
    platform_.set_foreign_selection(platform::Selection::clipboard, {{"UTF8_STRING", "UTF8_STRING", 8, "mine"}});
    platform_.fail(c.failing, "clipboard refused");
    platform_.clear_calls();
    nlohmann::json answer;
    const std::string err = paste("x", &answer);
    EXPECT_EQ(answer["ok"], false);
    EXPECT_EQ(answer["error"], "clipboard refused");
    // The panel stays visible because the command stops at the failed write, before the window is
    // hidden. The call list ends with that write, and nothing is logged since the error goes back
    // in the answer.
    EXPECT_TRUE(platform_.window("spotlight")->visible);
    EXPECT_EQ(platform_.call_names(), c.calls);
    EXPECT_EQ(err, "");
    EXPECT_EQ(platform_.clipboard(), "mine");
    platform_.fail(c.failing, "");
  }
}

// Polls the main queue, timers included, until done() or the deadline.
bool run_main_until(platform::HeadlessPlatform& platform, const std::function<bool()>& done) {
  // A steady clock is used, so a change of the system time can neither shorten nor stretch the
  // deadline.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The condition is tested before any waiting, so one that already holds returns true without
  // running the main loop, even past the deadline.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // The short wait bounds how long a pass can block when no task arrives, so done() and the
    // deadline are checked again regularly.
    platform.wait_for_task(milliseconds(20));
    platform.drain();
  }
  return true;
}

// What the user had copied is on the clipboard again once the target has
// read the prompt; with the setting off, or where the keystroke cannot be
// posted, the prompt stays there.
TEST_F(PasteTest, TheUsersClipboardComesBackAfterTheTargetReadsThePaste) {
  using Owner = platform::HeadlessPlatform::SelectionOwner;
  // Two forms, so that restoring text alone would fail. The image bytes hold an embedded null and
  // are built with an explicit length of 7, which counts the literal's own terminating null; a
  // plain C string would end at the first one.
  const std::vector<platform::SelectionForm> mine = {{"UTF8_STRING", "UTF8_STRING", 8, "PREVIOUS-CLIP-\xC3\xBC"},
                                                     {"image/png", "image/png", 8, std::string("\x89PNG\0\1", 7)}};
  struct Case {
    const char* name;
    bool setting;
    bool keys;
    bool restored;
    Owner left;  // who owns the clipboard where nothing goes back
  };
  // In the second row the setting is off, so the prompt is written as an ordinary copy. In the
  // third it is offered as passing text, but with no keystroke posted it has to stay for a manual
  // paste.
  const Case cases[] = {{"restored", true, true, true, Owner::restored},
                        {"setting off", false, true, false, Owner::copy},
                        {"no keys", true, false, false, Owner::passing}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(call("settings", "set_clipboard_restore", {{"enabled", c.setting}})["ok"], true);
    EXPECT_EQ(call("settings", "get_clipboard_restore")["value"], c.setting);
    platform_.set_paste_keys_available(c.keys);
    platform_.set_foreign_selection(platform::Selection::clipboard, mine);
    nlohmann::json answer;
    paste("the prompt", &answer);
    ASSERT_EQ(answer["ok"], true) << answer;
    platform_.drain();
    // This read plays the part of the target application. It is what makes the restore due in the
    // first row; in the other two it must have no such effect.
    EXPECT_EQ(platform_.read_selection(platform::Selection::clipboard, "UTF8_STRING"), "the prompt");
    if (!c.restored) {
      // Left for the user to paste by hand: nothing goes back, even after the read limit.
      EXPECT_EQ(platform_.selection(platform::Selection::clipboard).owner, c.left);
      EXPECT_TRUE(app_->clipboard_restore().idle());
      continue;
    }
    // The restore happens on the main thread, so the queue and its timers have to be run here
    // until the owner changes.
    ASSERT_TRUE(run_main_until(platform_, [&] {
      return platform_.selection(platform::Selection::clipboard).owner == Owner::restored;
    }));
    EXPECT_EQ(platform_.read_selection(platform::Selection::clipboard, "UTF8_STRING"), "PREVIOUS-CLIP-\xC3\xBC");
    EXPECT_EQ(platform_.read_selection(platform::Selection::clipboard, "image/png"), std::string("\x89PNG\0\1", 7));
  }
}

// A quit before the restore is due puts the user's content back at once:
// left for later, it would go with the prompt when Corvella exits.
TEST_F(PasteTest, ARestoreStillDueAtQuitHappensAsCorvellaQuits) {
  using Owner = platform::HeadlessPlatform::SelectionOwner;
  platform_.set_foreign_selection(platform::Selection::clipboard,
                                  {{"UTF8_STRING", "UTF8_STRING", 8, "PREVIOUS-CLIP-\xC3\xBC"}});
  nlohmann::json answer;
  paste("the prompt", &answer);
  ASSERT_EQ(answer["ok"], true) << answer;
  platform_.drain();
  // Nothing read the paste: without the quit it goes back only at the read limit, seconds away.
  ASSERT_EQ(platform_.selection(platform::Selection::clipboard).owner, Owner::passing);
  ASSERT_FALSE(app_->clipboard_restore().idle());
  ::testing::internal::CaptureStderr();
  // Quitting goes through the accelerator, the same route as a user's keystroke, and the drain
  // then runs what it queued.
  ASSERT_TRUE(platform_.press_accelerator("app-quit"));
  platform_.drain();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(platform_.selection(platform::Selection::clipboard).owner, Owner::restored);
  EXPECT_EQ(platform_.read_selection(platform::Selection::clipboard, "UTF8_STRING"), "PREVIOUS-CLIP-\xC3\xBC");
  EXPECT_TRUE(app_->clipboard_restore().idle());
  // The count is of the saved forms: only UTF8_STRING was offered above, hence "1 forms".
  EXPECT_NE(log.find("The clipboard is back as before the paste, 1 forms (Corvella is quitting)"), std::string::npos)
      << log;
}

TEST_F(PasteTest, TheSettingLivesInTheConfigurationFolderAndIsOnByDefault) {
  EXPECT_EQ(call("settings", "get_clipboard_restore")["value"], true);
  const auto file = app_->database_file().parent_path() / "clipboard.json";
  // Reading the default must not create the file; it appears only once the setting is changed.
  EXPECT_FALSE(std::filesystem::exists(file));
  ASSERT_EQ(call("settings", "set_clipboard_restore", {{"enabled", false}})["ok"], true);
  EXPECT_EQ(nlohmann::json::parse(std::ifstream(file)), nlohmann::json({{"restore_after_paste", false}}));
  // Valid JSON with a string where a boolean belongs. The settings command has to report it,
  // naming the file, instead of converting "yes" to true.
  std::ofstream(file) << "{\"restore_after_paste\": \"yes\"}";
  auto broken = call("settings", "get_clipboard_restore");
  EXPECT_EQ(broken["ok"], false);
  EXPECT_NE(broken["error"].get<std::string>().find("clipboard.json"), std::string::npos) << broken;
  // A paste with a broken file says so and restores, the default.
  platform_.clear_calls();
  const std::string err = paste("text");
  EXPECT_NE(err.find("Ignoring the clipboard setting: "), std::string::npos) << err;
  const auto names = platform_.call_names();
  // save_selection is called only on the restoring route, so one call shows that the paste fell
  // back to the default.
  EXPECT_EQ(std::count(names.begin(), names.end(), "save_selection"), 1);
}

TEST_F(PasteTest, TwoQuickPastesPostTwoKeystrokes) {
  record_previous_app("0x77");
  platform_.clear_calls();
  call("spotlight", "paste_to_active_app", {{"text", "one"}});
  // The second paste is sent without waiting for the first one's worker. Only the counts are
  // checked, so neither request may be dropped or merged with the other, whatever way their steps
  // interleave.
  call("spotlight", "paste_to_active_app", {{"text", "two"}});
  ASSERT_TRUE(wait_for_paste_workers());
  const auto names = platform_.call_names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "paste_key_down"), 2);
  EXPECT_EQ(std::count(names.begin(), names.end(), "paste_key_up"), 2);
  EXPECT_EQ(std::count(names.begin(), names.end(), "activate_window"), 2);
}

// A body's {{cursor}} through both routes: the page fills it, then pastes
// the text with how far back the caret goes.
struct CaretCase {
  const char* name;
  std::string body;
  std::string text;    // as pasted
  int left_presses;    // -1: none
};

void PrintTo(const CaretCase& c, std::ostream* out) { *out << c.name; }

class PasteCaretCases : public PasteTest, public ::testing::WithParamInterface<CaretCase> {};

TEST_P(PasteCaretCases, TheCaretMovesBackOneLeftPressPerCharacterAfterTheKeyUp) {
  const auto& c = GetParam();
  // The body is filled through the bridge first, so the test covers the hand-over between the two
  // commands and not just the paste with a number made up here.
  auto filled = call("spotlight", "expand_placeholders", {{"body", c.body}});
  ASSERT_EQ(filled["ok"], true) << filled;
  EXPECT_EQ(filled["value"]["text"], c.text);
  nlohmann::json args = {{"text", filled["value"]["text"]}};
  // A null cursor_from_end is left out of the arguments rather than passed on, so the paste then
  // runs as one without a caret position.
  if (!filled["value"]["cursor_from_end"].is_null()) args["cursor_from_end"] = filled["value"]["cursor_from_end"];
  platform_.clear_calls();
  ::testing::internal::CaptureStderr();
  auto answer = call("spotlight", "paste_to_active_app", args);
  ASSERT_TRUE(wait_for_paste_workers());
  const auto lines = lines_of(::testing::internal::GetCapturedStderr());
  ASSERT_EQ(answer["ok"], true) << answer;
  EXPECT_EQ(platform_.clipboard(), c.text);

  auto keys = calls_named({"paste_key_up", "press_left_arrow"});
  // Without a caret move the key up is the only recorded call of the two, and the posted line
  // stays the last one in the log.
  if (c.left_presses < 0) {
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(lines.back(), kPosted);
    return;
  }
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[1].name, "press_left_arrow");
  // The whole move is one call carrying the count, not one call per character.
  EXPECT_EQ(keys[1].args, std::vector<std::string>{std::to_string(c.left_presses)});
  // The left presses must wait until the target has had time to insert the text; sent too early,
  // they would move the caret before the paste and leave it in the wrong place.
  EXPECT_GE(keys[1].at - keys[0].at, kBeforeCaretMove);
  EXPECT_EQ(lines.back(), "[Lumenark] Caret moved back " + std::to_string(c.left_presses) + " characters");
}

// The counts can be checked by hand. In NonAscii the text after the cursor is é, space, emoji,
// space, two CJK characters and "]", which makes 7. In FirstCursorWinsAcrossLines it is a,
// newline, b and c, which makes 4: the newline counts, and the second marker is removed without
// effect.
INSTANTIATE_TEST_SUITE_P(
    Cases, PasteCaretCases,
    ::testing::Values(
        CaretCase{"NoCursor", "plain {{{{ text", "plain {{ text", -1},
        CaretCase{"CursorAtTheEnd", "ends here{{cursor}}", "ends here", -1},
        CaretCase{"Ascii", "Hello {{cursor}}world", "Hello world", 5},
        // Characters, not bytes: é is two bytes, the emoji four, the CJK three each.
        CaretCase{"NonAscii", "[{{cursor}}é \xF0\x9F\x98\x80 \xE6\x97\xA5\xE6\x9C\xAC]",
                  "[é \xF0\x9F\x98\x80 \xE6\x97\xA5\xE6\x9C\xAC]", 7},
        CaretCase{"FirstCursorWinsAcrossLines", "{{cursor}}a\nb{{cursor}}c", "a\nbc", 4},
        CaretCase{"AtTheStart", "{{cursor}}whole", "whole", 5}),
    [](const auto& test_param) { return std::string(test_param.param.name); });

TEST_F(PasteTest, ACaretThatCannotMoveIsSaidAndTheTextStaysPasted) {
  platform_.fail("press_left_arrow", "no keyboard");
  ::testing::internal::CaptureStderr();
  auto answer = call("spotlight", "paste_to_active_app", {{"text", "abc"}, {"cursor_from_end", 2}});
  ASSERT_TRUE(wait_for_paste_workers());
  const auto lines = lines_of(::testing::internal::GetCapturedStderr());
  // By the time the caret move fails the text has already been pasted, so the answer stays a
  // success and the reason appears only in the log.
  EXPECT_EQ(answer["ok"], true);
  EXPECT_EQ(platform_.clipboard(), "abc");
  EXPECT_EQ(lines.back(), "[Lumenark] The caret stays at the end of the pasted text: no keyboard");
}

TEST_F(PasteTest, ACursorOutsideTheTextIsRefusedBeforeAnythingHappens) {
  platform_.clear_calls();
  // The text has three characters in four bytes, so 4 is the telling value: a limit taken from the
  // byte length would accept it. The others are negative, fractional and of the wrong type.
  for (const nlohmann::json& back : {nlohmann::json(-1), nlohmann::json(4), nlohmann::json(1.5), nlohmann::json("1")}) {
    auto answer = call("spotlight", "paste_to_active_app", {{"text", "d\xC3\xA9j"}, {"cursor_from_end", back}});
    EXPECT_EQ(answer["ok"], false) << back;
    EXPECT_NE(answer["error"].get<std::string>().find("cursor_from_end"), std::string::npos) << answer;
  }
  // The position is checked before the first platform call, so a refused paste leaves the
  // clipboard, the windows and the keyboard untouched.
  EXPECT_TRUE(platform_.call_names().empty());
  // Three characters in four bytes: all three back is the start of the text.
  EXPECT_EQ(call("spotlight", "paste_to_active_app", {{"text", "d\xC3\xA9j"}, {"cursor_from_end", 3}})["ok"], true);
  // The accepted paste started a worker, which has to finish before the fixture is torn down.
  EXPECT_TRUE(wait_for_paste_workers());
}

TEST_F(PasteTest, QuotedIdentifierEscapesQuotesBackslashesAndControls) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "\"\""},
      {"0x1", "\"0x1\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"x\ny\tz", "\"x\\ny\\tz\""},
      {std::string("\x01", 1), "\"\\u{1}\""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(quoted_identifier(in), out) << in;
}

TEST_F(PasteTest, AccessibilityCommandsAnswerTheXTestQuestionAndNull) {
  // Both answers are tried in one run, so a result remembered from the first call would fail the
  // second.
  for (bool available : {true, false}) {
    platform_.set_synthetic_input(available);
    EXPECT_EQ(call("main", "check_accessibility")["value"], available);
  }
  auto opened = call("main", "open_accessibility_settings");
  EXPECT_EQ(opened["ok"], true);
  EXPECT_TRUE(opened["value"].is_null());
}

}  // namespace
}  // namespace corvella::testing
