// One background thread that runs tasks one at a time, in the order they were
// posted, and hands answers back to the main thread. Every worker of the
// application (database, updater, paste) is one of these, so they all stop
// the same way and no answer ever runs on an object that is gone.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace corvella {

// Held by an object that receives answers from a worker. An answer carries a
// Token; it runs only if the Lifetime has not ended by the time it arrives.
// Tokens may be taken on any thread; the owner ends its Lifetime and answers
// run on the main thread, so an answer that finds it alive keeps it alive
// while it runs.
class Lifetime {
 public:
  class Token {
   public:
    bool alive() const { return !alive_.expired(); }

   private:
    friend class Lifetime;
    explicit Token(std::weak_ptr<const char> alive) : alive_(std::move(alive)) {}
    std::weak_ptr<const char> alive_;
  };

  Lifetime() = default;
  ~Lifetime() { end(); }
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;

  Token token() const {
    std::lock_guard lock(mutex_);
    return Token(alive_);
  }
  // Answers that arrive from now on are dropped. Idempotent.
  void end() {
    std::lock_guard lock(mutex_);
    alive_.reset();
  }

 private:
  mutable std::mutex mutex_;  // a worker may take a token while the owner ends it
  std::shared_ptr<const char> alive_ = std::make_shared<const char>('\0');
};

class SerialWorker {
 public:
  using Task = std::function<void()>;
  // Runs a task on the main thread soon; safe from any thread. The owner
  // supplies it (the platform's post-to-main) and keeps it valid until stop()
  // has returned.
  using PostToMain = std::function<void(Task)>;

  // Starts the thread. `name` is what diagnostics call the worker (and the
  // thread's name, cut to 15 bytes). Without post_to_main, answer() is refused.
  explicit SerialWorker(std::string name, PostToMain post_to_main = {});
  // stop().
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  // Queues a task; any thread. Answers false, and drops the task unrun, once
  // stop() has begun: nothing may start on a worker whose owner is going away.
  [[nodiscard]] bool post(Task task);

  // Runs `answer` on the main thread if `receiver` is still alive then,
  // otherwise drops it (with whatever it captured). Any thread; usually called
  // by a task. Answers false when no post_to_main was supplied.
  bool answer(Lifetime::Token receiver, Task answer) const;

  // Refuses new tasks, runs every task already queued, then joins the thread.
  // Idempotent; the destructor runs it too. Never from a task of this worker.
  void stop();

  // Whether stop() has begun; a long task may check it to give up early.
  bool stopping() const;
  // Nothing queued and no task running (tests wait for it).
  bool idle() const;
  const std::string& name() const { return name_; }

 private:
  void serve();

  const std::string name_;
  const PostToMain post_to_main_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> queue_;
  bool stopping_ = false;
  bool running_task_ = false;
  std::mutex join_mutex_;  // one stop() joins; a second waits for it
  std::thread thread_;
  std::thread::id worker_id_;  // set once, before any task can run
};

}  // namespace corvella
