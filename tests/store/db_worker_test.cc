#include "store/db_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "store/migrations.h"
#include "store/sql_service.h"
#include "tests/store/damage.h"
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
