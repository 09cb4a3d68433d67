#include "shell/panel/clipboard_restore.h"

#include <algorithm>
#include <utility>

#include "shell/app/diagnostics.h"

namespace corvella {

namespace {

using platform::Selection;

std::string selection_label(Selection selection) {
  return selection == Selection::primary ? "the PRIMARY selection" : "the clipboard";
}

std::string capitalised(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

}  // namespace

ClipboardRestore::ClipboardRestore(platform::Platform& platform, Schedule schedule, RestoreTiming timing)
    : platform_(platform), schedule_(std::move(schedule)), timing_(timing) {}

ClipboardRestore::~ClipboardRestore() { *alive_ = false; }

bool ClipboardRestore::idle() const {
  return slots_[0].phase == Phase::idle && slots_[1].phase == Phase::idle;
}

void ClipboardRestore::begin(const std::string& text, std::function<void(Status)> ready) {
  ++pastes_under_way_;
  offer(Selection::clipboard, text, std::move(ready));
}

void ClipboardRestore::offer_primary(const std::string& text, std::function<void(Status)> ready) {
  offer(Selection::primary, text, std::move(ready));
}

void ClipboardRestore::offer(Selection selection, const std::string& text, std::function<void(Status)> ready) {
  // A new paste: whatever was planned for the one before waits for this one.
  ++plan_;
  armed_ = false;
  Slot& s = slot(selection);
  s.text = text;
  switch (s.phase) {
    case Phase::offered: {
      // The user's content is still saved from the paste before: keep that.
      Status offered = offer_now(selection);
      if (!offered && selection == Selection::clipboard) offer_failed(selection, 1);
      ready(std::move(offered));
      return;
    }
    case Phase::saving:
      s.waiting.push_back(std::move(ready));
      return;
    case Phase::idle:
      s.phase = Phase::saving;
      s.waiting.push_back(std::move(ready));
      platform_.save_selection(selection, timing_.cap, timing_.save_limit,
                               [this, alive = alive_, selection](platform::SavedSelection content) {
                                 if (*alive) saved(selection, std::move(content));
                               });
      return;
  }
}

Status ClipboardRestore::offer_now(Selection selection) {
  return platform_.offer_passing_text(selection, slot(selection).text, [this, alive = alive_] {
    if (*alive) read();
  });
}

void ClipboardRestore::saved(Selection selection, platform::SavedSelection content) {
  Slot& s = slot(selection);
  const std::string what = selection_label(selection);
  if (content.over_cap) {
    log_line(capitalised(what) + " holds more than " + std::to_string(timing_.cap >> 20) +
             " MiB; only its text is put back after the paste");
  }
  if (!content.unread.empty()) {
    log_line("The owner of " + what + " did not give " + joined(content.unread) +
             "; those forms are not put back after the paste");
  }
  s.saved = std::move(content);
  Status offered = offer_now(selection);
  auto waiting = std::move(s.waiting);
  s.waiting.clear();
  if (offered) {
    s.phase = Phase::offered;
  } else {
    s.phase = Phase::idle;
    s.saved.reset();
    if (selection == Selection::clipboard) offer_failed(selection, waiting.size());
  }
  for (auto& ready : waiting) ready(offered);
}

// Those pastes end here; an earlier one's content still goes back.
void ClipboardRestore::offer_failed(Selection, std::size_t pastes) {
  pastes_under_way_ -= static_cast<int>(std::min<std::size_t>(pastes, static_cast<std::size_t>(pastes_under_way_)));
  if (pastes_under_way_ == 0) restore_all("the paste did not happen");
}

void ClipboardRestore::expect_read() {
  if (pastes_under_way_ > 0) --pastes_under_way_;
  armed_ = true;
  after(timing_.read_limit, [this] { restore_due("nothing read the paste in time"); });
}

void ClipboardRestore::read() {
  // Reads before the keystroke are a clipboard manager's, not the paste's.
  if (!armed_) return;
  const std::uint64_t plan = plan_;
  const std::uint64_t grace = ++grace_;
  // The read limit from the keystroke still holds: a target that keeps
  // reading does not keep the user's content away for longer.
  schedule_(timing_.read_grace, [this, alive = alive_, plan, grace] {
    if (*alive && plan == plan_ && grace == grace_) restore_due("after the target read the paste");
  });
}

void ClipboardRestore::after(std::chrono::milliseconds delay, std::function<void()> task) {
  const std::uint64_t plan = ++plan_;
  schedule_(delay, [this, alive = alive_, plan, task = std::move(task)] {
    if (*alive && plan == plan_) task();
  });
}

void ClipboardRestore::keep_as_copy(const std::string& text) {
  if (pastes_under_way_ > 0) --pastes_under_way_;
  ++plan_;
  armed_ = false;
  // The text is what the user needs now; what it replaced is not put back.
  // Where the clipboard still offers it, it stays as it is: taking the
  // clipboard again with another window in front may be refused (KWin
  // ignores an XWayland client's claim while a native window is active).
  Slot& clipboard = slot(Selection::clipboard);
  const bool offered = clipboard.phase == Phase::offered && clipboard.text == text;
  if (clipboard.phase == Phase::offered) clipboard = Slot{};
  if (!offered) {
    if (auto written = platform_.write_clipboard_text(text); !written) {
      log_line("Cannot leave the text on the clipboard: " + written.error().message);
    }
  }
  if (pastes_under_way_ == 0) restore_slot(Selection::primary, "the paste did not happen");
}

void ClipboardRestore::restore_now(const char* why) {
  pastes_under_way_ = 0;
  restore_all(why);
}

void ClipboardRestore::restore_due(const char* why) {
  // A later paste under way puts the content back after its own keystroke.
  if (pastes_under_way_ > 0) return;
  restore_all(why);
}

void ClipboardRestore::restore_all(const char* why) {
  ++plan_;
  armed_ = false;
  restore_slot(Selection::clipboard, why);
  restore_slot(Selection::primary, why);
}

void ClipboardRestore::restore_slot(Selection selection, const char* why) {
  Slot& s = slot(selection);
  if (s.phase != Phase::offered || !s.saved) return;
  const platform::SavedSelection content = std::move(*s.saved);
  s = Slot{};
  const std::string what = selection_label(selection);
  auto restored = platform_.restore_selection(selection, content);
  if (!restored) {
    log_line("Cannot put " + what + " back after the paste (" + why + "): " + restored.error().message);
  } else if (!*restored) {
    log_line(capitalised(what) + " changed after the paste; it is left as it is");
  } else if (!content.owned || content.forms.empty()) {
    log_line(capitalised(what) + " is empty again, as before the paste (" + why + ")");
  } else {
    log_line(capitalised(what) + " is back as before the paste, " + std::to_string(content.forms.size()) +
             " forms (" + why + ")");
  }
}

}  // namespace corvella
