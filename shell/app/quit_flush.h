// Quitting waits for the pages to store what the user typed: the shell asks
// every page to flush, and exits once the library page says its edits are
// stored, or once the time box runs out. The loop keeps running meanwhile.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "platform/platform.h"
#include "shell/bridge/events.h"

namespace corvella {

inline constexpr std::string_view kFlushRequestedEvent = "flush-requested";
inline constexpr std::string_view kEditsFlushedCommand = "edits_flushed";
// Long enough for a save on a loaded machine; short enough that a stuck page
// does not keep the user from quitting.
inline constexpr std::chrono::milliseconds kFlushTimeBox{1500};

class QuitFlush {
 public:
  QuitFlush(platform::Platform& platform, Events& events, std::chrono::milliseconds time_box = kFlushTimeBox);
  QuitFlush(const QuitFlush&) = delete;
  QuitFlush& operator=(const QuitFlush&) = delete;

  // Emits `flush-requested` to every page and runs `finish` once, on the main
  // thread, when flushed() is called or the time box ends. Without a library
  // window there is nobody to wait for: `finish` runs at once. A quit asked
  // for while one waits joins the wait.
  void begin(std::function<void()> finish);
  // The library page's answer: its edits are stored.
  void flushed();
  bool waiting() const { return static_cast<bool>(state_->finish); }

 private:
  struct State {
    std::function<void()> finish;
  };
  void end();

  platform::Platform& platform_;
  Events& events_;
  std::chrono::milliseconds time_box_;
  // The time box's task holds it weakly: a task that outlives this object
  // does nothing. A new wait gets a new one, so an old wait's task cannot end it.
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace corvella
