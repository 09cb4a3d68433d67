#include "common/serial_worker.h"

#include <pthread.h>

#include <cstdio>
#include <exception>
#include <utility>

namespace corvella {

namespace {

// Linux keeps 15 bytes of a thread's name.
constexpr std::size_t kThreadNameLength = 15;

}  // namespace

SerialWorker::SerialWorker(std::string name, PostToMain post_to_main)
    : name_(std::move(name)), post_to_main_(std::move(post_to_main)) {
  thread_ = std::thread([this] { serve(); });
  worker_id_ = thread_.get_id();
  // Only a name for debuggers and `top -H`; a failure changes nothing.
  (void)pthread_setname_np(thread_.native_handle(), name_.substr(0, kThreadNameLength).c_str());
}

SerialWorker::~SerialWorker() { stop(); }

bool SerialWorker::post(Task task) {
  // Notified under the lock: once the lock is free, a stop() that follows may
  // join and the owner destroy the worker, condition variable included.
  std::lock_guard lock(mutex_);
  if (stopping_) return false;
  queue_.push_back(std::move(task));
  wake_.notify_one();
  return true;
}

bool SerialWorker::answer(Lifetime::Token receiver, Task answer) const {
  if (!post_to_main_) return false;
  post_to_main_([receiver = std::move(receiver), answer = std::move(answer)] {
    if (receiver.alive()) answer();
  });
  return true;
}

void SerialWorker::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    wake_.notify_one();
  }
  // A task that stops its own worker cannot wait for itself; its owner's stop joins.
  if (std::this_thread::get_id() == worker_id_) return;
  std::lock_guard join(join_mutex_);
  if (thread_.joinable()) thread_.join();
}

bool SerialWorker::stopping() const {
  std::lock_guard lock(mutex_);
  return stopping_;
}

bool SerialWorker::idle() const {
  std::lock_guard lock(mutex_);
  return queue_.empty() && !running_task_;
}

void SerialWorker::serve() {
  while (true) {
    Task task;
    {
      std::unique_lock lock(mutex_);
      running_task_ = false;
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and everything queued has run
      task = std::move(queue_.front());
      queue_.pop_front();
      running_task_ = true;
    }
    try {
      task();
    } catch (const std::exception& error) {
      // One task's failure must not take the tasks queued behind it along.
      std::fprintf(stderr, "[Lumenark] \u26a0 a task of the %s worker failed: %s\n", name_.c_str(), error.what());
    } catch (...) {
      std::fprintf(stderr, "[Lumenark] \u26a0 a task of the %s worker failed with an unknown exception\n",
                   name_.c_str());
    }
    // Whatever the task captured is released here, on the worker, before it counts as idle.
    task = nullptr;
  }
}

}  // namespace corvella
