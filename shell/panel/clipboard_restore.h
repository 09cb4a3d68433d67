// A paste that leaves the user's clipboard as it was: what the clipboard
// (and, for xterm and its kind, PRIMARY) held is saved before the prompt
// goes there, and put back once the target has read the prompt. Main thread
// only.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/platform.h"

namespace corvella {

struct RestoreTiming {
  // Above this in all, only the text forms are saved.
  std::size_t cap = std::size_t{64} << 20;
  // Longest wait for the clipboard's owner to hand over its forms.
  std::chrono::milliseconds save_limit{3000};
  // After the last read of the prompt: applications that read twice do so within it.
  std::chrono::milliseconds read_grace{500};
  // After the keystroke: a target that never reads gets the clipboard back then.
  std::chrono::milliseconds read_limit{5000};
};

// Runs the task on the main thread once the delay has passed.
using Schedule = std::function<void(std::chrono::milliseconds, std::function<void()>)>;

class ClipboardRestore {
 public:
  ClipboardRestore(platform::Platform& platform, Schedule schedule, RestoreTiming timing = {});
  ~ClipboardRestore();
  ClipboardRestore(const ClipboardRestore&) = delete;
  ClipboardRestore& operator=(const ClipboardRestore&) = delete;

  // A paste begins: the clipboard's content is saved (kept from the paste
  // before when that one is not put back yet) and the text offered in its
  // place. ready gets ok once it is there, or why not (the clipboard is then
  // as it was). Each begin() ends in expect_read() or keep_as_copy().
  void begin(const std::string& text, std::function<void(Status)> ready);
  // The same for PRIMARY, for the paste that began last (Shift+Insert).
  void offer_primary(const std::string& text, std::function<void(Status)> ready);
  // The paste's keystroke goes out now. Reads count from here: the content
  // goes back read_grace after the last read, or read_limit after this
  // without one, once no later paste is under way.
  void expect_read();
  // The paste could not be typed: the text stays on the clipboard to paste
  // by hand (as offered, or written where a later paste replaced it), and
  // the saved content is let go.
  void keep_as_copy(const std::string& text);
  // Corvella quits: what waits to go back goes back now, since the prompt
  // would go with Corvella's ownership of the clipboard.
  void restore_now(const char* why);
  // Nothing saved waits to go back.
  bool idle() const;

 private:
  enum class Phase { idle, saving, offered };
  struct Slot {
    Phase phase = Phase::idle;
    std::optional<platform::SavedSelection> saved;
    std::string text;  // offered once the save is done
    std::vector<std::function<void(Status)>> waiting;
  };

  void offer(platform::Selection selection, const std::string& text, std::function<void(Status)> ready);
  void saved(platform::Selection selection, platform::SavedSelection content);
  void offer_failed(platform::Selection selection, std::size_t pastes);
  Status offer_now(platform::Selection selection);
  void read();
  // Fires the task after delay unless anything changed the plan since.
  void after(std::chrono::milliseconds delay, std::function<void()> task);
  void restore_due(const char* why);
  void restore_all(const char* why);
  void restore_slot(platform::Selection selection, const char* why);
  Slot& slot(platform::Selection selection) { return slots_[static_cast<int>(selection)]; }

  platform::Platform& platform_;
  Schedule schedule_;
  RestoreTiming timing_;
  Slot slots_[2];
  int pastes_under_way_ = 0;  // begun, neither typed nor kept as a copy
  bool armed_ = false;        // a keystroke went out: reads of the text count
  std::uint64_t plan_ = 0;    // bumped by each change; a timer of an older plan does nothing
  std::uint64_t grace_ = 0;   // bumped by each read: only the last read's grace counts
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace corvella
