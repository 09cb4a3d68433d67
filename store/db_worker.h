// The database worker: store operations run here, never on the main thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>

#include "common/result.h"
#include "common/serial_worker.h"
#include "store/database.h"
#include "store/prompt_store.h"

namespace corvella::store {

// A call answers within this, counted from when it was queued: a statement
// still running then is stopped and the call fails with
// kLibraryTooSlowMessage, so one that never ends (a view or trigger that
// recurses for ever) cannot hold the calls queued behind it. An import or an
// export gives each of its statements kStatementBudget instead.
inline constexpr std::chrono::seconds kCallBudget{10};

// Once the program quits, a call still running is stopped this long after
// (each call queued behind it too, once stop() has begun). A page's last
// write takes milliseconds; the quit must end within two seconds, the pages'
// flush (kFlushTimeBox) included.
inline constexpr std::chrono::milliseconds kQuitGrace{300};

// One worker with its own connection: jobs may be submitted from any thread;
// they run one at a time, in order.
class DbWorker {
 public:
  using Job = std::function<void(PromptStore&)>;
  // Hands a task to the caller's thread (the platform's post-to-main).
  using Poster = std::function<void(std::function<void()>)>;
  using Done = std::function<void(Result<nlohmann::json>)>;

  // Starts the worker and opens the connection on it; a connection that
  // cannot be opened is reported here and no thread is left running.
  // `call_budget` is what each job gets (tests shorten it).
  static Result<std::unique_ptr<DbWorker>> start(std::filesystem::path db_file,
                                                 std::chrono::milliseconds call_budget = kCallBudget);

  // stop().
  ~DbWorker();
  DbWorker(const DbWorker&) = delete;
  DbWorker& operator=(const DbWorker&) = delete;

  // Queues a job. Once stop() has begun the job is dropped unrun (a future
  // from run() then reports a broken promise).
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
  // After stop() has begun, done gets an error saying the library is closed.
  void run_operation(std::string name, Operation operation, Poster post_back, Done done);

  // Queues the integrity check (integrity.h) as the next job; call it right
  // after start(), before anything else is queued. Once it has found damage,
  // later operations are answered with it and other jobs are dropped unrun,
  // so nothing writes to or copies a damaged file. `done` gets the outcome on
  // the worker's thread.
  void check_integrity_first(std::function<void(const Status&)> done);
  // What the integrity check found (damage, or a lock another program held
  // past kLockWait), once it has run and failed. Any thread.
  std::optional<Error> damage() const;

  // The program begins to quit: the job running now is stopped within
  // kQuitGrace, so a call that hangs cannot hold the quit; the jobs after it
  // (the pages' last writes) run as usual. The owner's thread, like stop().
  void begin_quit();

  // Runs the jobs already queued (every write a page sent is committed),
  // each stopped kQuitGrace after it begins if it has not ended (the one
  // running now: kQuitGrace from now), refuses new ones, joins the thread and
  // closes the connection. Idempotent; the owner's thread only, never from a job.
  void stop();
  bool stopping() const { return worker_.stopping(); }

 private:
  explicit DbWorker(std::chrono::milliseconds call_budget);
  // A job and when it was queued: its lock waits end kLockWait after that and
  // its statements call_budget_ after that, so calls queued behind a blocked
  // one do not each wait in turn.
  void run_job(const Job& job, std::chrono::steady_clock::time_point queued_at);

  const std::chrono::milliseconds call_budget_;
  // Touched only by the worker's tasks (and after the join, by stop()); the
  // Database's cut_short() alone may come from another thread.
  std::optional<Database> database_;
  std::optional<PromptStore> store_;
  mutable std::mutex damage_mutex_;
  std::optional<Error> damage_;
  SerialWorker worker_;
};

}  // namespace corvella::store
