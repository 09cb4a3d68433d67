// The data control client against a compositor of the test's own: what is
// saved, offered and put back, byte for byte, and when a restore must not
// happen.
#include "platform/wayland/data_control.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/wayland/pipe_transfer.h"
#include "tests/wayland/fake_compositor.h"

namespace corvella {
namespace {

using platform::SavedSelection;
using platform::Selection;
using platform::wayland::DataControl;
using testing::FakeCompositor;

const std::string kUserText = "PREVIOUS-CLIP-\xc3\xbc";
// The explicit length of 16 keeps the NUL bytes in the header; without it the string would end
// after 8 bytes. With the filler the image is 216 bytes, which the over_cap case relies on.
const std::string kImage = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(200, '\x7f');

struct Connected {
  std::unique_ptr<FakeCompositor> compositor;
  std::unique_ptr<DataControl> control;
  std::vector<std::string> log;
};

// Fills a reference instead of returning a value because ASSERT_TRUE only works in a function that
// returns void.
void connect(Connected& c, bool data_control = true) {
  c.compositor = std::make_unique<FakeCompositor>(data_control);
  // Has to come before DataControl::connect, which is given no socket name; the 1 overwrites the
  // session's own value, so the desktop's clipboard stays out of the test.
  setenv("WAYLAND_DISPLAY", c.compositor->socket().c_str(), 1);
  // The log callback keeps a reference to c, so c must stay where it is after this call.
  auto control = DataControl::connect([&c](const std::string& line) { c.log.push_back(line); });
  ASSERT_TRUE(control) << control.error().message;
  c.control = std::move(*control);
}

// Turns the client's callback into a return value by running the compositor until the callback has
// filled saved. No value means run_until ended first. The default cap is 64 MiB, far above what
// the cases hold.
std::optional<SavedSelection> save(Connected& c, Selection selection, std::size_t cap = std::size_t{64} << 20) {
  std::optional<SavedSelection> saved;
  c.control->save(selection, cap, std::chrono::seconds(5), [&](SavedSelection content) { saved = std::move(content); });
  c.compositor->run_until([&] { return saved.has_value(); });
  return saved;
}

std::map<std::string, std::string> forms_of(const SavedSelection& saved) {
  std::map<std::string, std::string> out;
  for (const auto& form : saved.forms) out[form.target] = form.bytes;
  return out;
}

class DataControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    connect(c_);
    ASSERT_TRUE(c_.compositor->run_until([&] { return c_.control->ready(); }));
  }
  // Polls until the client sees the selection the compositor holds: owned
  // with this text/plain, or empty.
  bool client_sees(Selection selection, std::optional<std::string> text) {
    // Every poll makes a fresh save, and save calls run_until itself, so run_until has to bear
    // being called from within its own condition.
    return c_.compositor->run_until([&] {
      auto saved = save(c_, selection);
      if (!saved) return false;
      if (!text) return !saved->owned;
      auto forms = forms_of(*saved);
      return saved->owned && forms.count("text/plain") && forms["text/plain"] == *text;
    });
  }
  // Until the compositor offers the prompt (its marks show it).
  bool prompt_offered(Selection selection) {
    return c_.compositor->run_until([&] {
      // Waiting for the mark and not for text/plain matters: an earlier owner may already offer
      // text/plain.
      auto types = c_.compositor->types(selection);
      return std::find(types.begin(), types.end(), "x-kde-passwordManagerHint") != types.end();
    });
  }
  Connected c_;
};

// The restore cases, each from the clipboard's state before the paste.
struct RestoreCase {
  const char* name;
  std::map<std::string, std::string> before;  // none: an empty clipboard
  std::size_t cap;
  std::map<std::string, std::string> after;  // what the clipboard offers once restored
  bool over_cap;
};

class DataControlRestore : public DataControlTest, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(DataControlRestore, GivesBackWhatTheClipboardHeldOnceTheTargetRead) {
  const RestoreCase& rc = GetParam();
  c_.compositor->own(Selection::clipboard, rc.before);
  if (rc.before.empty()) {
    ASSERT_TRUE(client_sees(Selection::clipboard, std::nullopt));
  } else {
    // client_sees will not do here, as it looks for text/plain, and the text_only and over_cap
    // rows offer just the charset form of it. Any owned selection is enough, since nothing was
    // owned before in this test.
    ASSERT_TRUE(c_.compositor->run_until([&] {
      auto seen = save(c_, Selection::clipboard);
      return seen && seen->owned;
    }));
  }
  auto saved = save(c_, Selection::clipboard, rc.cap);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->owned, !rc.before.empty());
  EXPECT_EQ(saved->over_cap, rc.over_cap);
  EXPECT_TRUE(saved->unread.empty());

  int reads = 0;
  ASSERT_TRUE(c_.control->offer_text(Selection::clipboard, "the prompt", [&] { ++reads; }));
  ASSERT_TRUE(prompt_offered(Selection::clipboard));
  EXPECT_EQ(c_.compositor->read(Selection::clipboard, "text/plain;charset=utf-8"), "the prompt");
  EXPECT_EQ(reads, 1);

  // Holds two answers: restored itself tells whether the call failed, and its value whether the
  // old content was put back.
  auto restored = c_.control->restore(Selection::clipboard, *saved);
  ASSERT_TRUE(restored) << restored.error().message;
  EXPECT_TRUE(*restored);
  if (rc.after.empty()) {
    EXPECT_TRUE(c_.compositor->run_until([&] { return c_.compositor->empty(Selection::clipboard); }));
    return;
  }
  ASSERT_TRUE(c_.compositor->run_until([&] {
    auto types = c_.compositor->types(Selection::clipboard);
    // want comes out of a map and so is sorted; sorting types as well makes the comparison
    // independent of the order of the offers.
    std::sort(types.begin(), types.end());
    std::vector<std::string> want;
    for (const auto& [type, bytes] : rc.after) want.push_back(type);
    return types == want;
  })) << "the clipboard offers the wrong types after the restore";
  for (const auto& [type, bytes] : rc.after) EXPECT_EQ(c_.compositor->read(Selection::clipboard, type), bytes) << type;
}

// kUserText is 16 bytes and kImage 216, so a cap of 64 has room for the text but not for the
// image, while the four forms of text_and_image, 267 bytes in total, fit in 1024. The last
// argument names each run after its row; gtest takes only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataControlRestore,
    ::testing::Values(
        RestoreCase{"empty", {}, 1024, {}, false},
        RestoreCase{"text_only", {{"text/plain;charset=utf-8", kUserText}}, 1024,
                    {{"text/plain;charset=utf-8", kUserText}}, false},
        RestoreCase{"text_and_image",
                    {{"text/plain;charset=utf-8", kUserText}, {"text/plain", kUserText}, {"image/png", kImage},
                     {"text/uri-list", "file:///tmp/a.png\r\n"}},
                    1024,
                    {{"text/plain;charset=utf-8", kUserText}, {"text/plain", kUserText}, {"image/png", kImage},
                     {"text/uri-list", "file:///tmp/a.png\r\n"}},
                    false},
        // Over the cap only the text forms go back.
        RestoreCase{"over_cap",
                    {{"text/plain;charset=utf-8", kUserText}, {"image/png", kImage}},
                    64,
                    {{"text/plain;charset=utf-8", kUserText}},
                    true}),
    [](const ::testing::TestParamInfo<RestoreCase>& param) { return param.param.name; });

TEST_F(DataControlTest, ThePromptCarriesTheClipboardManagersMarksAndOnlyItsTextCountsAsRead) {
  int reads = 0;
  ASSERT_TRUE(c_.control->offer_text(Selection::clipboard, "secret prompt", [&] { ++reads; }));
  ASSERT_TRUE(prompt_offered(Selection::clipboard));
  auto types = c_.compositor->types(Selection::clipboard);
  for (const char* type : {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "x-kde-passwordManagerHint",
                           "application/x-copyq-hidden"}) {
    EXPECT_NE(std::find(types.begin(), types.end(), type), types.end()) << type;
  }
  EXPECT_EQ(c_.compositor->read(Selection::clipboard, "x-kde-passwordManagerHint"), "secret");
  EXPECT_EQ(c_.compositor->read(Selection::clipboard, "application/x-copyq-hidden"), "1");
  // Two marks have been read by now; a clipboard manager looking at them must not pass for the
  // target having pasted.
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(c_.compositor->read(Selection::clipboard, "UTF8_STRING"), "secret prompt");
  EXPECT_EQ(reads, 1);
}

TEST_F(DataControlTest, ALongPromptIsReadWholeWhileTheLoopGoesOn) {
  // Far more than a pipe holds: the write waits for the reader on the loop.
  std::string prompt(3 << 20, 'p');
  // Every 4099th byte gets a letter that depends on its position: a at 0, r at 4099, i at 8198. As
  // 4099 is no multiple of a page, a lost or swapped block would show in the comparison.
  for (std::size_t i = 0; i < prompt.size(); i += 4099) prompt[i] = static_cast<char>('a' + i % 26);
  ASSERT_TRUE(c_.control->offer_text(Selection::clipboard, prompt, [] {}));
  ASSERT_TRUE(prompt_offered(Selection::clipboard));
  auto read = c_.compositor->read(Selection::clipboard, "text/plain");
  ASSERT_TRUE(read);
  // Compared inside EXPECT_TRUE so that a failure prints the two sizes and not the 3 MiB texts.
  EXPECT_TRUE(*read == prompt) << "read " << read->size() << " of " << prompt.size() << " bytes";
}

TEST_F(DataControlTest, AClipboardTakenSinceThePasteIsLeftAsItIs) {
  c_.compositor->own(Selection::clipboard, {{"text/plain", kUserText}});
  ASSERT_TRUE(client_sees(Selection::clipboard, kUserText));
  auto saved = save(c_, Selection::clipboard);
  ASSERT_TRUE(saved);
  ASSERT_TRUE(c_.control->offer_text(Selection::clipboard, "the prompt", [] {}));
  ASSERT_TRUE(prompt_offered(Selection::clipboard));
  c_.compositor->own(Selection::clipboard, {{"text/plain", "copied since"}});
  // The client learns of the cancel before the restore is due.
  ASSERT_TRUE(client_sees(Selection::clipboard, std::string("copied since")));
  auto restored = c_.control->restore(Selection::clipboard, *saved);
  ASSERT_TRUE(restored) << restored.error().message;
  // Not an error: the call succeeds and says that it put nothing back.
  EXPECT_FALSE(*restored);
  EXPECT_EQ(c_.compositor->read(Selection::clipboard, "text/plain"), "copied since");
}

// Both selections are owned at once with different texts, and only the primary one is saved,
// replaced and restored, so the last check on the clipboard shows whether the two get mixed up.
TEST_F(DataControlTest, ThePrimarySelectionIsSavedAndGivenBackOnItsOwn) {
  c_.compositor->own(Selection::primary, {{"text/plain", "selected words"}});
  c_.compositor->own(Selection::clipboard, {{"text/plain", kUserText}});
  ASSERT_TRUE(client_sees(Selection::primary, std::string("selected words")));
  auto saved = save(c_, Selection::primary);
  ASSERT_TRUE(saved);
  EXPECT_EQ(forms_of(*saved), (std::map<std::string, std::string>{{"text/plain", "selected words"}}));
  ASSERT_TRUE(c_.control->offer_text(Selection::primary, "the prompt", [] {}));
  ASSERT_TRUE(prompt_offered(Selection::primary));
  EXPECT_EQ(c_.compositor->read(Selection::primary, "text/plain"), "the prompt");
  ASSERT_TRUE(*c_.control->restore(Selection::primary, *saved));
  // The prompt offers several types and the saved content one, so a count of 1 means the restore
  // has arrived.
  EXPECT_TRUE(c_.compositor->run_until([&] { return c_.compositor->types(Selection::primary).size() == 1; }));
  EXPECT_EQ(c_.compositor->read(Selection::primary, "text/plain"), "selected words");
  EXPECT_EQ(c_.compositor->read(Selection::clipboard, "text/plain"), kUserText);
}

TEST(DataControlWithout, ACompositorWithoutTheGlobalIsNeverReadyAndSaysSo) {
  Connected c;
  connect(c, false);
  // Waits for the log line, because ready stays false here and gives no moment to wait for.
  ASSERT_TRUE(c.compositor->run_until([&] { return !c.log.empty(); }));
  EXPECT_FALSE(c.control->ready());
  EXPECT_NE(c.log.front().find("offers no data control"), std::string::npos) << c.log.front();
  EXPECT_FALSE(c.control->offer_text(Selection::clipboard, "the prompt", [] {}));
}

TEST(PipeTransfer, AReaderThatGoesAwayEndsOnlyTheWrite) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  close(ends[0]);
  // Without care this raises SIGPIPE, which ends the test program.
  platform::wayland::write_and_close(ends[1], std::string(1 << 20, 'x'));
  // F_GETFD fails on a closed descriptor, so this shows that the write end is closed by the time
  // the call returns, even though the reader was gone.
  EXPECT_EQ(fcntl(ends[1], F_GETFD), -1) << "the write end was not closed";
}

}  // namespace
}  // namespace corvella
