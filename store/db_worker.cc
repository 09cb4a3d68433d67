/*
 * Runs store jobs one after another on a single worker thread that opens its own connection.
 * Public calls wrap their work in a task and stamp it with the time it was queued; run_job() turns
 * that stamp into the limits the connection enforces while the job runs. A failed integrity check
 * leaves an error behind a mutex, which later tasks read before they touch the store. Shutdown
 * first shortens running statements, then joins the thread, then closes the connection.
 */
#include "store/db_worker.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "store/database.h"
#include "store/integrity.h"

namespace corvella::store {

DbWorker::DbWorker(std::chrono::milliseconds call_budget) : call_budget_(call_budget), worker_("database") {}

Result<std::unique_ptr<DbWorker>> DbWorker::start(std::filesystem::path db_file,
                                                  std::chrono::milliseconds call_budget) {
  std::unique_ptr<DbWorker> worker(new DbWorker(call_budget));
  // The connection is opened on the worker, which is the only thread that uses it.
  std::promise<Status> opened;
  std::future<Status> opening = opened.get_future();
  DbWorker* self = worker.get();
  // Capturing the locals by reference works because opening.get() below blocks until the task has
  // set the promise, which is its last use of them.
  const bool queued = self->worker_.post([self, &db_file, &opened] {
    Result<Database> database = Database::open(db_file);
    if (!database) {
      opened.set_value(Error{"cannot open the database " + db_file.string() + ": " + database.error().message});
      return;
    }
    self->database_.emplace(std::move(*database));
    self->store_.emplace(*self->database_);
    opened.set_value({});
  });
  if (!queued) return Error{"cannot open the database " + db_file.string() + ": its worker has stopped"};
  Status status = opening.get();
  if (!status) {
    worker->stop();
    return status.error();
  }
  return worker;
}

DbWorker::~DbWorker() { stop(); }

void DbWorker::begin_quit() {
  // The connection is set before start() answers and reset only after the join.
  if (database_) database_->cut_short(kQuitGrace, false);
}

void DbWorker::stop() {
  // Must come before worker_.stop(), which waits for the queued jobs: a hanging statement would
  // otherwise hold the join for its full budget.
  if (database_) database_->cut_short(kQuitGrace, true);
  worker_.stop();
  // Every job has run and the thread is joined: closing here races with nothing.
  store_.reset();
  database_.reset();
}

void DbWorker::run_job(const Job& job, std::chrono::steady_clock::time_point queued_at) {
  // Deadlines count from queueing, not from now: a job that waited 600 ms in the queue has 150 ms
  // of the 750 ms kLockWait left.
  database_->begin_call({queued_at + kLockWait, {call_budget_, queued_at + call_budget_}});
  try {
    job(*store_);
  } catch (const std::exception& error) {
    // A job's own failure must not take the other pages' queries with it.
    std::fprintf(stderr, "[Lumenark] \u26a0 a database job failed: %s\n", error.what());
  }
  database_->end_call();
}

void DbWorker::check_integrity_first(std::function<void(const Status&)> done) {
  const auto queued_at = std::chrono::steady_clock::now();
  const bool queued = worker_.post([this, done = std::move(done), queued_at] {
    // This error stands if the job throws before assigning, so a check that never finished counts
    // as failed.
    Status checked = Error{"the integrity check did not run"};
    run_job([&checked](PromptStore& store) { checked = check_integrity(store.database()); }, queued_at);
    if (!checked) {
      std::lock_guard lock(damage_mutex_);
      damage_ = checked.error();
    }
    done(checked);
  });
  if (!queued) done(Error{"the library is closed"});
}

std::optional<Error> DbWorker::damage() const {
  std::lock_guard lock(damage_mutex_);
  return damage_;
}

void DbWorker::submit(Job job) {
  const auto queued_at = std::chrono::steady_clock::now();
  const bool queued = worker_.post([this, job = std::move(job), queued_at] {
    // Damage is tested when the job's turn comes, so jobs queued while the check was still pending
    // are dropped too.
    if (!damage()) run_job(job, queued_at);
  });
  if (!queued) {
    std::fprintf(stderr, "[Lumenark] \u26a0 a database job came after the library was closed; it was not run\n");
  }
}

void DbWorker::run_operation(std::string name, Operation operation, Poster post_back, Done done) {
  // Captures a copy of done, because the last line of this function still needs the original when
  // the queue refuses the job. Unlike submit(), a damaged library is answered here, so the caller
  // hears back.
  Job job = [this, name, operation = std::move(operation), post_back, done](PromptStore& store) mutable {
    const std::optional<Error> damaged = damage();
    Result<nlohmann::json> result = damaged ? Result<nlohmann::json>(Error{damaged->message}) : operation(store);
    // The page shows a short message; the diagnostic belongs in the log.
    if (!result) std::fprintf(stderr, "[Lumenark] \u26a0 %s failed: %s\n", name.c_str(), result.error().message.c_str());
    post_back([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
  };
  const auto queued_at = std::chrono::steady_clock::now();
  if (worker_.post([this, job = std::move(job), queued_at] { run_job(job, queued_at); })) return;
  post_back([done = std::move(done), name] { done(Error{name + ": the library is closed"}); });
}

}  // namespace corvella::store
