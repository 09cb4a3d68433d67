#include "store/db_worker.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "store/database.h"

namespace corvella::store {

Result<std::unique_ptr<DbWorker>> DbWorker::start(std::filesystem::path db_file) {
  std::unique_ptr<DbWorker> worker(new DbWorker());
  std::promise<Status> opened;
  std::future<Status> opening = opened.get_future();
  worker->thread_ = std::thread(&DbWorker::serve, worker.get(), std::move(db_file), std::move(opened));
  Status status = opening.get();
  if (!status) {
    worker->thread_.join();  // serve() has returned already
    return status.error();
  }
  return worker;
}

DbWorker::~DbWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void DbWorker::submit(Job job) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(Queued{std::move(job), std::chrono::steady_clock::now()});
  }
  wake_.notify_one();
}

void DbWorker::run_operation(std::string name, Operation operation, Poster post_back, Done done) {
  submit([name = std::move(name), operation = std::move(operation), post_back = std::move(post_back),
          done = std::move(done)](PromptStore& store) mutable {
    Result<nlohmann::json> result = operation(store);
    // The page shows a short message; the diagnostic belongs in the log.
    if (!result) std::fprintf(stderr, "[Lumenark] ⚠ %s failed: %s\n", name.c_str(), result.error().message.c_str());
    post_back([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
  });
}

void DbWorker::serve(std::filesystem::path db_file, std::promise<Status> opened) {
  Result<Database> database = Database::open(db_file);
  if (!database) {
    {
      // Nothing can be queued before start() returns, so stopping is all that is left.
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    opened.set_value(Error{"cannot open the database " + db_file.string() + ": " + database.error().message});
    return;
  }
  PromptStore store(*database);
  opened.set_value({});

  while (true) {
    Queued next;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and everything queued has run
      next = std::move(queue_.front());
      queue_.pop_front();
    }
    database->wait_for_locks_until(next.queued_at + kLockWait);
    try {
      next.job(store);
    } catch (const std::exception& error) {
      // A job's own failure must not take the other pages' queries with it.
      std::fprintf(stderr, "[Lumenark] ⚠ a database job failed: %s\n", error.what());
    }
    database->wait_for_locks_until(std::nullopt);
  }
}

}  // namespace corvella::store
