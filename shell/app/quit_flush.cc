#include "shell/app/quit_flush.h"

#include "shell/app/windows.h"

namespace corvella {

QuitFlush::QuitFlush(platform::Platform& platform, Events& events, std::chrono::milliseconds time_box)
    : platform_(platform), events_(events), time_box_(time_box) {}

QuitFlush::~QuitFlush() { stop_timer(); }

void QuitFlush::begin(std::function<void()> finish) {
  if (waiting()) return;
  if (!platform_.has_window(kMainWindow)) {
    finish();
    return;
  }
  state_->finish = std::move(finish);
  events_.emit(kFlushRequestedEvent, nullptr);
  stop_timer();
  cancelled_ = false;
  // The wait runs off the main thread; the time-out comes back as a posted task.
  timer_ = std::thread([this, weak = std::weak_ptr<State>(state_)] {
    std::unique_lock lock(mutex_);
    if (wake_.wait_for(lock, time_box_, [this] { return cancelled_; })) return;
    platform_.post_to_main([this, weak] {
      if (auto state = weak.lock(); state && state->finish) end();
    });
  });
}

void QuitFlush::flushed() {
  if (waiting()) end();
}

void QuitFlush::end() {
  auto finish = std::move(state_->finish);
  state_->finish = nullptr;
  finish();
}

void QuitFlush::stop_timer() {
  {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
  }
  wake_.notify_all();
  if (timer_.joinable()) timer_.join();
}

}  // namespace corvella
