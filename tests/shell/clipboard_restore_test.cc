// The user's clipboard across a paste, on the headless desktop with a clock
// the test moves: what is saved, what the target reads, what goes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/headless/headless_platform.h"
#include "shell/panel/clipboard_restore.h"

namespace corvella::testing {
namespace {

using platform::HeadlessPlatform;
using platform::Selection;
using platform::SelectionForm;
using std::chrono::milliseconds;
using Owner = HeadlessPlatform::SelectionOwner;

SelectionForm form(std::string target, std::string bytes) { return {target, target, 8, std::move(bytes)}; }

const std::string kPng = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(40, '\0');

// Timers the test fires by hand: (delay, task) in the order they were set.
struct ManualClock {
  std::vector<std::pair<milliseconds, std::function<void()>>> pending;
  Schedule schedule() {
    return [this](milliseconds delay, std::function<void()> task) { pending.emplace_back(delay, std::move(task)); };
  }
  // Runs every timer set so far with this delay (the later ones wait).
  void fire(milliseconds delay) {
    auto due = std::move(pending);
    pending.clear();
    for (auto& [when, task] : due) {
      if (when == delay) {
        task();
      } else {
        pending.emplace_back(when, std::move(task));
      }
    }
  }
};

constexpr RestoreTiming kTiming{.cap = 1000, .save_limit = milliseconds(3000), .read_grace = milliseconds(500),
                                .read_limit = milliseconds(5000)};

class ClipboardRestoreTest : public ::testing::Test {
 protected:
  // One paste up to its keystroke: begin, the save answered, the text offered.
  void begin_paste(const std::string& text) {
    bool ready = false;
    restore_.begin(text, [&](Status status) {
      EXPECT_TRUE(status.ok()) << status.error().message;
      ready = true;
    });
    platform_.drain();
    ASSERT_TRUE(ready);
  }
  std::optional<std::string> read(const std::string& target = "UTF8_STRING") {
    return platform_.read_selection(Selection::clipboard, target);
  }
  std::vector<std::string> targets(Selection selection = Selection::clipboard) const {
    std::vector<std::string> out;
    for (const auto& f : platform_.selection(selection).forms) out.push_back(f.target);
    return out;
  }

  HeadlessPlatform platform_;
  ManualClock clock_;
  ClipboardRestore restore_{platform_, clock_.schedule(), kTiming};
};

struct RestoreCase {
  const char* name;
  std::optional<std::vector<SelectionForm>> before;  // nothing: nobody owns the clipboard
  int reads;                                          // how often the target reads the paste
  std::vector<SelectionForm> after;                   // empty: nobody owns it
};

void PrintTo(const RestoreCase& c, std::ostream* out) { *out << c.name; }

class RestoreCases : public ClipboardRestoreTest, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(RestoreCases, TheTargetReadsThePromptAndTheClipboardGoesBackAsItWas) {
  const auto& c = GetParam();
  if (c.before) platform_.set_foreign_selection(Selection::clipboard, *c.before);
  begin_paste("the prompt \xC3\xBC");
  restore_.expect_read();
  for (int i = 0; i < c.reads; ++i) EXPECT_EQ(read(), "the prompt \xC3\xBC");
  if (c.reads > 0) {
    clock_.fire(kTiming.read_grace);
  } else {
    // A target that never asks: nothing moves until the read limit.
    clock_.fire(kTiming.read_grace);
    EXPECT_EQ(platform_.selection(Selection::clipboard).owner, Owner::passing);
    clock_.fire(kTiming.read_limit);
  }
  const auto now = platform_.selection(Selection::clipboard);
  EXPECT_TRUE(restore_.idle());
  if (c.after.empty()) {
    EXPECT_EQ(now.owner, Owner::none);
    EXPECT_EQ(platform_.clipboard(), "");
    return;
  }
  EXPECT_EQ(now.owner, Owner::restored);
  ASSERT_EQ(now.forms.size(), c.after.size());
  for (std::size_t i = 0; i < c.after.size(); ++i) {
    EXPECT_EQ(now.forms[i].target, c.after[i].target);
    EXPECT_EQ(now.forms[i].bytes, c.after[i].bytes) << c.after[i].target;
  }
}

const std::vector<SelectionForm> kText = {form("UTF8_STRING", "PREVIOUS-CLIP-\xC3\xBC"),
                                          form("text/plain;charset=utf-8", "PREVIOUS-CLIP-\xC3\xBC")};

INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreCases,
    ::testing::Values(
        RestoreCase{"EmptyClipboardIsEmptyAgain", std::nullopt, 1, {}},
        RestoreCase{"TextOnly", kText, 1, kText},
        // The protocol's own targets are the owner's to answer, never saved; text comes first.
        RestoreCase{"ManyTargets",
                    std::vector<SelectionForm>{form("TARGETS", "x"), form("text/html", "<b>b</b>"),
                                               form("image/png", kPng), form("MULTIPLE", ""), form("UTF8_STRING", "t"),
                                               form("text/uri-list", "file:///tmp/a\r\n"), form("TIMESTAMP", "1"),
                                               form("application/x-vnd.thing", std::string("\0\1\2", 3))},
                    1,
                    {form("UTF8_STRING", "t"), form("text/html", "<b>b</b>"), form("image/png", kPng),
                     form("text/uri-list", "file:///tmp/a\r\n"), form("application/x-vnd.thing", std::string("\0\1\2", 3))}},
        // Above the cap only the text goes back.
        RestoreCase{"OverTheCapKeepsTheText",
                    std::vector<SelectionForm>{form("UTF8_STRING", "small"), form("image/png", std::string(2000, 'p')),
                                               form("text/html", "<i>x</i>")},
                    1, {form("UTF8_STRING", "small")}},
        RestoreCase{"TargetThatReadsTwice", kText, 2, kText},
        RestoreCase{"TargetThatNeverReads", kText, 0, kText}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClipboardRestoreTest, ThePromptCarriesTheManagersMarksAndTheRestoredContentDoesNot) {
  platform_.set_foreign_selection(Selection::clipboard, kText);
  begin_paste("prompt");
  EXPECT_EQ(read("x-kde-passwordManagerHint"), "secret");
  EXPECT_EQ(read("application/x-copyq-hidden"), "1");
  restore_.expect_read();
  read();
  clock_.fire(kTiming.read_grace);
  EXPECT_EQ(read("x-kde-passwordManagerHint"), std::nullopt);
  EXPECT_EQ(read("application/x-copyq-hidden"), std::nullopt);
  EXPECT_EQ(read(), "PREVIOUS-CLIP-\xC3\xBC");
}

TEST_F(ClipboardRestoreTest, ASecondPasteBeforeTheRestoreKeepsTheFirstSaveAndRestoresAfterItsOwnRead) {
  platform_.set_foreign_selection(Selection::clipboard, kText);
  begin_paste("first");
  restore_.expect_read();
  EXPECT_EQ(read(), "first");
  begin_paste("second");  // within the first paste's grace
  clock_.fire(kTiming.read_grace);
  clock_.fire(kTiming.read_limit);
  // The first paste's timers are void: the second prompt is still there.
  EXPECT_EQ(platform_.selection(Selection::clipboard).owner, Owner::passing);
  EXPECT_EQ(read(), "second");
  restore_.expect_read();
  EXPECT_EQ(read(), "second");
  clock_.fire(kTiming.read_grace);
  // The user's content, saved once, not the first prompt.
  EXPECT_EQ(platform_.selection(Selection::clipboard).owner, Owner::restored);
  EXPECT_EQ(read(), "PREVIOUS-CLIP-\xC3\xBC");
  const auto calls = platform_.call_names();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "save_selection"), 1);
}

TEST_F(ClipboardRestoreTest, AnEarlierKeystrokeDoesNotRestoreWhileALaterPasteIsUnderWay) {
  platform_.set_foreign_selection(Selection::clipboard, kText);
  begin_paste("first");
  begin_paste("second");  // both begun, neither typed yet
  restore_.expect_read();  // the first one's keystroke
  EXPECT_EQ(read(), "second");
  clock_.fire(kTiming.read_grace);
  clock_.fire(kTiming.read_limit);
  EXPECT_EQ(platform_.selection(Selection::clipboard).owner, Owner::passing);
  restore_.expect_read();  // the second one's
  clock_.fire(kTiming.read_limit);
  EXPECT_EQ(read(), "PREVIOUS-CLIP-\xC3\xBC");
}

TEST_F(ClipboardRestoreTest, ReadsBeforeTheKeystrokeAreAManagersAndRestoreNothing) {
  platform_.set_foreign_selection(Selection::clipboard, kText);
  begin_paste("prompt");
  EXPECT_EQ(read(), "prompt");  // a clipboard manager looking at the new content
  EXPECT_TRUE(clock_.pending.empty());
  restore_.expect_read();
  clock_.fire(kTiming.read_grace);
  EXPECT_EQ(read(), "prompt");  // the paste itself, later than the manager's read
  clock_.fire(kTiming.read_grace);
  EXPECT_EQ(read(), "PREVIOUS-CLIP-\xC3\xBC");
}

TEST_F(ClipboardRestoreTest, ACopyMadeAfterThePasteIsLeftAlone) {
  platform_.set_foreign_selection(Selection::clipboard, kText);
  begin_paste("prompt");
  restore_.expect_read();
  read();
  platform_.set_foreign_selection(Selection::clipboard, {form("UTF8_STRING", "copied meanwhile")});
  clock_.fire(kTiming.read_grace);
  EXPECT_EQ(read(), "copied meanwhile");
  EXPECT_TRUE(restore_.idle());
}

TEST_F(ClipboardRestoreTest, APasteThatCannotBeTypedLeavesThePromptToPasteByHand) {
  platform_.set_foreign_selection(Selection::clipboard, kText);
  begin_paste("prompt");
  platform_.clear_calls();
  restore_.keep_as_copy("prompt");
  clock_.fire(kTiming.read_limit);
  // Left as offered: no second claim of the clipboard, and nothing goes back.
  EXPECT_EQ(platform_.call_names(), std::vector<std::string>{});
  EXPECT_EQ(read(), "prompt");
  EXPECT_TRUE(restore_.idle());
  // A later paste's text there instead: the one to paste by hand is written.
  begin_paste("first");
  begin_paste("second");
  restore_.keep_as_copy("first");
  EXPECT_EQ(platform_.selection(Selection::clipboard).owner, Owner::copy);
  EXPECT_EQ(read(), "first");
}

TEST_F(ClipboardRestoreTest, PrimaryIsSavedAndRestoredWithTheClipboard) {
  platform_.set_foreign_selection(Selection::clipboard, kText);
  platform_.set_foreign_selection(Selection::primary, {form("UTF8_STRING", "selected words")});
  begin_paste("prompt");
  bool ready = false;
  restore_.offer_primary("prompt", [&](Status status) { ready = status.ok(); });
  platform_.drain();
  ASSERT_TRUE(ready);
  restore_.expect_read();
  EXPECT_EQ(platform_.read_selection(Selection::primary, "UTF8_STRING"), "prompt");
  clock_.fire(kTiming.read_grace);
  EXPECT_EQ(platform_.read_selection(Selection::primary, "UTF8_STRING"), "selected words");
  EXPECT_EQ(read(), "PREVIOUS-CLIP-\xC3\xBC");
}

TEST_F(ClipboardRestoreTest, AnOfferTheDesktopRefusesAnswersTheErrorAndLeavesTheClipboard) {
  platform_.set_foreign_selection(Selection::clipboard, kText);
  platform_.fail("offer_passing_text", "the X server refused the selection to Corvella");
  std::optional<Status> answer;
  restore_.begin("prompt", [&](Status status) { answer = std::move(status); });
  platform_.drain();
  ASSERT_TRUE(answer.has_value());
  ASSERT_FALSE(answer->ok());
  EXPECT_EQ(answer->error().message, "the X server refused the selection to Corvella");
  EXPECT_EQ(read(), "PREVIOUS-CLIP-\xC3\xBC");
  EXPECT_TRUE(restore_.idle());
}

}  // namespace
}  // namespace corvella::testing
