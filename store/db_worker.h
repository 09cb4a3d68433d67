// The database worker: store operations run here, never on the main thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <type_traits>

#include "common/result.h"
#include "store/prompt_store.h"

namespace corvella::store {

// One thread with its own connection and a first-in, first-out queue of jobs.
// Jobs may be submitted from any thread; they run one at a time, in order.
class DbWorker {
 public:
  using Job = std::function<void(PromptStore&)>;
  // Hands a task to the caller's thread (the platform's post-to-main).
  using Poster = std::function<void(std::function<void()>)>;
  using Done = std::function<void(Result<nlohmann::json>)>;

  // Starts the thread and opens the connection on it; a connection that
  // cannot be opened is reported here and no thread is left running.
  static Result<std::unique_ptr<DbWorker>> start(std::filesystem::path db_file);

  // Runs the jobs already queued, then stops. No job may be submitted once
  // destruction has begun.
  ~DbWorker();
  DbWorker(const DbWorker&) = delete;
  DbWorker& operator=(const DbWorker&) = delete;

  void submit(Job job);

  // Runs f(store) on the worker; its value, or what it threw, arrives through the future.
  template <typename F>
  auto run(F f) -> std::future<std::invoke_result_t<F&, PromptStore&>> {
    using Answer = std::invoke_result_t<F&, PromptStore&>;
    auto task = std::make_shared<std::packaged_task<Answer(PromptStore&)>>(std::move(f));
    auto future = task->get_future();
    submit([task](PromptStore& store) { (*task)(store); });
    return future;
  }

  using Operation = std::function<Result<nlohmann::json>(PromptStore&)>;
  // Runs `operation` on the worker and delivers its result by calling done on
  // the thread post_back hands it to; `name` labels a failure in the log.
  void run_operation(std::string name, Operation operation, Poster post_back, Done done);

 private:
  DbWorker() = default;
  void serve(std::filesystem::path db_file, std::promise<Status> opened);

  std::mutex mutex_;
  std::condition_variable wake_;
  // A job and when it was queued: its lock waits end kLockWait after that,
  // so calls queued behind a blocked one do not each wait in turn.
  struct Queued {
    Job job;
    std::chrono::steady_clock::time_point queued_at;
  };
  std::deque<Queued> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace corvella::store
