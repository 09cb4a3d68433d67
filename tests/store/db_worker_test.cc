#include "store/db_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "store/migrations.h"
#include "store/sql_service.h"
#include "tests/store/damage.h"
#include "tests/store/endless.h"
#include "tests/store/test_store.h"

namespace corvella::store::testing {
namespace {

using Json = nlohmann::json;

// Generous: the machine may be loaded and the build instrumented.
constexpr auto kDeadline = std::chrono::seconds(60);

template <typename T>
Result<Json> as_json(Result<T> result) {
  if (!result) return result.error();
  return Json(*result);
}

DbWorker::Operation create_prompt(std::string title) {
  return [title = std::move(title)](PromptStore& store) { return as_json(store.create_prompt(title, "", std::nullopt)); };
}

DbWorker::Operation count_prompts() {
  return [](PromptStore& store) { return as_json(store.count_prompts(std::nullopt)); };
}

// Stands in for the main thread: tasks posted from anywhere run when the test
// thread drains them.
class MainQueue {
 public:
  DbWorker::Poster poster() {
    return [this](std::function<void()> task) {
      // Notified under the lock: the test may end, and destroy this queue, as soon as it sees the task.
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
      wake_.notify_all();
    };
  }

  // Runs posted tasks on this thread until `done` holds; false at the deadline.
  bool run_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (!done()) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        if (!wake_.wait_until(lock, deadline, [this] { return !tasks_.empty(); })) return false;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
};

class DbWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = ok(open_and_migrate(dir_.path(), kDatabaseUrl, migration_list()));
    worker_ = ok(DbWorker::start(file_));
  }

  TempDir dir_;
  std::filesystem::path file_;
  std::unique_ptr<DbWorker> worker_;
};

TEST_F(DbWorkerTest, ResultsArriveThroughThePosterOnTheCallersThread) {
  MainQueue main;
  const auto main_thread = std::this_thread::get_id();
  std::vector<Result<Json>> results;
  std::thread::id answered_on;
  const auto collect = [&](Result<Json> result) {
    answered_on = std::this_thread::get_id();
    results.push_back(std::move(result));
  };
  worker_->run_operation("store.create_prompt", create_prompt("t"), main.poster(), collect);
  worker_->run_operation(
      "store.get_prompt",
      [](PromptStore& store) -> Result<Json> {
        auto prompt = store.get_prompt(1);
        if (!prompt) return prompt.error();
        return Json((*prompt)->title);
      },
      main.poster(), collect);
  worker_->run_operation("refused", [](PromptStore&) -> Result<Json> { return Error{"refused"}; }, main.poster(),
                         collect);
  worker_->run_operation("store.count_prompts", count_prompts(), main.poster(), collect);

  ASSERT_TRUE(main.run_until([&] { return results.size() == 4; }));
  EXPECT_EQ(answered_on, main_thread);
  EXPECT_EQ(ok(std::move(results[0])), 1);
  EXPECT_EQ(ok(std::move(results[1])), "t");
  EXPECT_EQ(error_of(results[2]), "refused");
  EXPECT_EQ(ok(std::move(results[3])), 1);
}

TEST_F(DbWorkerTest, JobsRunInSubmissionOrderOnOneThread) {
  std::vector<int> order;  // touched only by the worker
  std::vector<std::thread::id> threads;
  for (int i = 0; i < 200; ++i) {
    worker_->submit([&order, &threads, i](PromptStore&) {
      order.push_back(i);
      threads.push_back(std::this_thread::get_id());
    });
  }
  auto done = worker_->run([&](PromptStore&) { return order; });
  ASSERT_EQ(done.wait_for(kDeadline), std::future_status::ready);
  const std::vector<int> seen = done.get();
  ASSERT_EQ(seen.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(seen[i], i);
  EXPECT_NE(threads.front(), std::this_thread::get_id());
  EXPECT_EQ(std::ranges::count(threads, threads.front()), 200);
}

TEST_F(DbWorkerTest, SeveralSubmittingThreadsKeepTheirOwnOrder) {
  constexpr int kThreads = 4;
  constexpr int kEach = 25;
  MainQueue main;
  std::atomic<int> answered = 0;
  std::vector<std::vector<std::int64_t>> ids(kThreads);  // written on the main stand-in only
  std::vector<std::thread> submitters;
  for (int t = 0; t < kThreads; ++t) {
    submitters.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        const std::string title = std::to_string(t) + "-" + std::to_string(i);
        worker_->run_operation("store.create_prompt", create_prompt(title), main.poster(),
                               [&, t](Result<Json> result) {
                                 ids[t].push_back(result ? result->get<std::int64_t>() : -1);
                                 ++answered;
                               });
      }
    });
  }
  for (std::thread& submitter : submitters) submitter.join();
  ASSERT_TRUE(main.run_until([&] { return answered == kThreads * kEach; }));

  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(ids[t].size(), static_cast<std::size_t>(kEach));
    EXPECT_TRUE(std::ranges::is_sorted(ids[t])) << "thread " << t;
    EXPECT_GT(ids[t].front(), 0);
  }
  auto count = worker_->run([](PromptStore& store) { return ok(store.count_prompts(std::nullopt)); });
  EXPECT_EQ(count.get(), kThreads * kEach);
}

TEST_F(DbWorkerTest, FailingJobReachesItsFutureAndTheWorkerGoesOn) {
  auto failing = worker_->run([](PromptStore&) -> int { throw std::runtime_error("job failed"); });
  EXPECT_THROW(failing.get(), std::runtime_error);
  auto next = worker_->run([](PromptStore& store) { return ok(store.count_trashed_prompts()); });
  EXPECT_EQ(next.get(), 0);
}

TEST_F(DbWorkerTest, DestructionFinishesQueuedJobs) {
  std::atomic<int> ran = 0;
  for (int i = 0; i < 50; ++i) {
    worker_->submit([&ran](PromptStore& store) {
      ok(store.create_prompt("queued", "", std::nullopt));
      ++ran;
    });
  }
  worker_.reset();
  EXPECT_EQ(ran, 50);
  Database db = ok(Database::open(file_));
  EXPECT_EQ(ok(db.fetch_all("SELECT COUNT(*) FROM prompts")).at(0).at(0), Value(std::int64_t{50}));
}

// Another program holds a lock on the library. Every call queued behind a
// blocked one answers within a second or two of being queued (not one lock
// wait after another), with the busy text; once the lock is gone, calls work.
TEST_F(DbWorkerTest, LockHeldElsewhereAnswersEveryQueuedCallSoonWithTheBusyText) {
  // The first call waits kLockWait; the rest must not add theirs on top.
  constexpr auto kAnswerBound = kLockWait + std::chrono::milliseconds(1750);
  constexpr int kCalls = 8;
  struct Case {
    const char* lock;
    bool reads_blocked;  // a write lock lets readers through; an exclusive one does not
  };
  const Case cases[] = {{"BEGIN IMMEDIATE; INSERT INTO tags (name) VALUES ('held')", false},
                        {"BEGIN EXCLUSIVE; INSERT INTO tags (name) VALUES ('held')", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lock);
    Database other = ok(Database::open(file_));
    ok(other.execute_script(c.lock));

    MainQueue main;
    using Clock = std::chrono::steady_clock;
    struct Answer {
      bool write;
      Result<Json> result;
      Clock::duration took;
    };
    std::vector<Answer> answers;
    const auto queued = Clock::now();
    for (int i = 0; i < kCalls; ++i) {
      const bool write = i % 2 == 0;
      worker_->run_operation(write ? "store.create_prompt" : "store.count_prompts",
                             write ? create_prompt("t" + std::to_string(i)) : count_prompts(), main.poster(),
                             [&, write](Result<Json> result) {
                               answers.push_back({write, std::move(result), Clock::now() - queued});
                             });
    }
    ASSERT_TRUE(main.run_until([&] { return answers.size() == kCalls; }));
    for (const Answer& answer : answers) {
      EXPECT_LE(answer.took, kAnswerBound)
          << std::chrono::duration_cast<std::chrono::milliseconds>(answer.took).count() << " ms";
      if (answer.write || c.reads_blocked) {
        EXPECT_EQ(error_of(answer.result),
                  "The library is busy: another program is using lumenark.db. Try again in a moment.");
      } else {
        EXPECT_EQ(ok(Result<Json>(answer.result)), 0);
      }
    }

    ok(other.execute_script("ROLLBACK"));
    auto after = worker_->run([](PromptStore& store) { return store.create_prompt("after", "", std::nullopt); });
    EXPECT_GT(ok(after.get()), 0);
  }
}

DbWorker::Operation list_collections() {
  return [](PromptStore& store) -> Result<Json> {
    auto listed = store.list_collections();
    if (!listed) return listed.error();
    return Json(listed->size());
  };
}

DbWorker::Operation update_title(std::int64_t id, std::string title) {
  return [id, title = std::move(title)](PromptStore& store) -> Result<Json> {
    if (Status updated = store.update_prompt(id, title, "body", CollectionUpdate::keep()); !updated) {
      return updated.error();
    }
    return Json(nullptr);
  };
}

// Calls that would run until the program ends, on a library changed under
// the running worker (a view or a trigger that recurses for ever).
class StuckCallTest : public ::testing::Test {
 protected:
  using Clock = std::chrono::steady_clock;

  // The library holds prompt 1, "first edit", when `schema` is added.
  void start(std::chrono::milliseconds call_budget, const char* schema) {
    file_ = ok(open_and_migrate(dir_.path(), kDatabaseUrl, migration_list()));
    worker_ = ok(DbWorker::start(file_, call_budget));
    Database other = ok(Database::open(file_));
    ok(PromptStore(other).create_prompt("first edit", "body", std::nullopt));
    ok(other.execute_script(schema));
  }

  // Queues the operation; its answer lands in `answers_` under `name`.
  void call(const std::string& name, DbWorker::Operation operation) {
    worker_->run_operation(name, std::move(operation), main_.poster(), [this, name](Result<Json> result) {
      answers_.emplace(name, Answer{std::move(result), Clock::now()});
    });
  }
  bool answered(std::size_t count) {
    return main_.run_until([&] { return answers_.size() >= count; });
  }
  std::string error(const std::string& name) { return error_of(answers_.at(name).result); }
  Json value(const std::string& name) { return ok(Result<Json>(answers_.at(name).result)); }
  Value read(const char* sql) {
    Database db = ok(Database::open(file_));
    return ok(db.fetch_all(sql)).at(0).at(0);
  }

  struct Answer {
    Result<Json> result;
    Clock::time_point at;
  };
  TempDir dir_;
  std::filesystem::path file_;
  MainQueue main_;
  std::map<std::string, Answer> answers_;
  std::unique_ptr<DbWorker> worker_;
};

// The stuck call and every call queued behind it answer within about one
// budget of being queued, not one budget after another: the stuck ones with
// the text to act on. Calls queued afterwards are served.
TEST_F(StuckCallTest, CallsAnswerWithinTheirBudgetCountedFromWhenTheyWereQueued) {
  constexpr std::chrono::milliseconds kBudget{500};
  constexpr int kStuckCalls = 8;
  start(kBudget, corvella::testing::kEndlessCollectionsView);
  const auto queued = Clock::now();
  for (int i = 0; i < kStuckCalls; ++i) call("list " + std::to_string(i), list_collections());
  ASSERT_TRUE(answered(kStuckCalls));
  for (const auto& [name, answer] : answers_) {
    SCOPED_TRACE(name);
    EXPECT_EQ(error_of(answer.result).rfind("The library took longer than 500 ms to answer, so the call was stopped", 0),
              0u)
        << error_of(answer.result);
    // One after another they would take kStuckCalls budgets.
    EXPECT_LT(answer.at - queued, kBudget * (kStuckCalls / 2));
  }
  call("count", count_prompts());
  ASSERT_TRUE(answered(kStuckCalls + 1));
  EXPECT_EQ(value("count"), 1);
}

// A slow call that ends on its own, to tell "stopped" from "let run".
DbWorker::Operation slow_count() {
  return [](PromptStore& store) -> Result<Json> {
    std::int64_t rows = 0;
    // Each row waits a little in its handler: about a second in all, with
    // the statement still running, so a cut would stop it.
    Status read = store.database().query(
        "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 1000) SELECT n FROM r", {},
        [&rows](const Row&) {
          ++rows;
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    if (!read) return read.error();
    return Json(rows);
  };
}

// Quitting with a call that never ends: the quit stops it after kQuitGrace,
// the pages' last write queued behind it is committed, and stop() returns
// (the call's own budget, an hour here, would hold it that long).
// begin_quit() stops only the call running then; stop() each queued one too.
TEST_F(StuckCallTest, QuittingStopsAHangingCallAndTheWriteBehindItIsCommitted) {
  start(std::chrono::hours(1), corvella::testing::kEndlessInsertTrigger);
  const std::string stopped = "The library is closing: the call was stopped before it ended";
  std::promise<void> running;
  call("stuck", [&running](PromptStore& store) {
    running.set_value();
    return create_prompt("never added")(store);
  });
  call("write", update_title(1, "last edit"));
  call("slow", slow_count());
  // The quit comes while the hanging call runs (one still queued then is stop()'s).
  ASSERT_EQ(running.get_future().wait_for(kDeadline), std::future_status::ready);
  worker_->begin_quit();
  ASSERT_TRUE(answered(3));
  EXPECT_EQ(error("stuck"), stopped);
  EXPECT_EQ(value("write"), nullptr);
  // Queued after the hanging one, it ran as usual and to its end.
  EXPECT_EQ(value("slow"), 1000);

  call("stuck again", create_prompt("never added either"));
  call("write at stop", update_title(1, "edit at stop"));
  call("slow at stop", slow_count());
  worker_->stop();
  ASSERT_TRUE(answered(6));
  EXPECT_EQ(error("stuck again"), stopped);
  EXPECT_EQ(value("write at stop"), nullptr);
  EXPECT_EQ(error("slow at stop"), stopped);
  EXPECT_EQ(read("SELECT group_concat(title) FROM prompts"), Value(std::string("edit at stop")));
}

TEST(DbWorkerIntegrity, DamageFoundFirstRefusesEveryLaterCallAndDropsOtherJobs) {
  TempDir dir;
  const auto file = ok(open_and_migrate(dir.path(), kDatabaseUrl, migration_list()));
  {
    Database db = ok(Database::open(file));
    PromptStore store(db);
    for (int i = 0; i < 50; ++i) ok(store.create_prompt("Prompt " + std::to_string(i), std::string(200, 'x'), {}));
  }
  corvella::testing::overwrite_root_page(file, "prompts");
  const std::string before = corvella::testing::bytes_of(file);
  auto worker = ok(DbWorker::start(file));
  MainQueue main;

  std::promise<Status> checked;
  worker->check_integrity_first([&checked](const Status& status) { checked.set_value(status); });
  std::atomic<bool> job_ran = false;
  worker->submit([&job_ran](PromptStore&) { job_ran = true; });
  std::optional<Result<Json>> answer;
  worker->run_operation("create_prompt", create_prompt("after the check"), main.poster(),
                        [&answer](Result<Json> result) { answer = std::move(result); });
  ASSERT_TRUE(main.run_until([&] { return answer.has_value(); }));

  const Status status = checked.get_future().get();
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.error().message.find("the file is damaged"), std::string::npos) << status.error().message;
  ASSERT_TRUE(worker->damage().has_value());
  ASSERT_FALSE(answer->ok());
  EXPECT_NE(answer->error().message.find("the file is damaged"), std::string::npos) << answer->error().message;
  worker->stop();
  EXPECT_FALSE(job_ran);
  EXPECT_EQ(corvella::testing::bytes_of(file), before);
}

TEST_F(DbWorkerTest, ASoundLibraryPassesItsCheckAndServesAsBefore) {
  std::promise<Status> checked;
  worker_->check_integrity_first([&checked](const Status& status) { checked.set_value(status); });
  MainQueue main;
  std::optional<Result<Json>> answer;
  worker_->run_operation("count_prompts", count_prompts(), main.poster(),
                         [&answer](Result<Json> result) { answer = std::move(result); });
  ASSERT_TRUE(main.run_until([&] { return answer.has_value(); }));
  EXPECT_TRUE(checked.get_future().get().ok());
  EXPECT_FALSE(worker_->damage().has_value());
  ASSERT_TRUE(answer->ok()) << answer->error().message;
  EXPECT_EQ(**answer, Json(0));
}

TEST(DbWorkerStart, ConnectionThatCannotOpenIsReported) {
  TempDir dir;
  const auto file = dir.path() / "missing" / "lumenark.db";
  Result<std::unique_ptr<DbWorker>> worker = DbWorker::start(file);
  EXPECT_EQ(error_of(worker), "cannot open the database " + file.string() + ": unable to open database file");
}

}  // namespace
}  // namespace corvella::store::testing
