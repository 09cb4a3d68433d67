/*
 * Holds one pending quit callback and lets whichever comes first, the page's answer or the timed
 * task, take it out and run it.
 */
#include "shell/app/quit_flush.h"

#include "shell/app/windows.h"

namespace corvella {

QuitFlush::QuitFlush(platform::Platform& platform, Events& events, std::chrono::milliseconds time_box)
    : platform_(platform), events_(events), time_box_(time_box) {}

void QuitFlush::begin(std::function<void()> finish) {
  if (waiting()) return;
  if (!platform_.has_window(kMainWindow)) {
    finish();
    return;
  }
  state_ = std::make_shared<State>();
  state_->finish = std::move(finish);
  events_.emit(kFlushRequestedEvent, nullptr);
  // The main loop times the wait; the state it holds weakly is this wait's alone.
  platform_.post_to_main_after(time_box_, [this, weak = std::weak_ptr<State>(state_)] {
    if (auto state = weak.lock(); state && state->finish) end();
  });
}

void QuitFlush::flushed() {
  if (waiting()) end();
}

void QuitFlush::end() {
  // Moved out and cleared before the call: a moved-from function need not be empty, and waiting()
  // must already answer false while `finish` runs.
  auto finish = std::move(state_->finish);
  state_->finish = nullptr;
  finish();
}

}  // namespace corvella
