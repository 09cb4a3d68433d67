// The worker every background job runs on: order, stop, and answers to
// receivers that may be gone.
#include "common/serial_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace corvella {
namespace {

// Generous: the machine may be loaded and the build instrumented.
constexpr auto kDeadline = std::chrono::seconds(60);

// Stands in for the main thread: tasks posted from anywhere run when the test drains them.
class MainQueue {
 public:
  SerialWorker::PostToMain poster() {
    return [this](SerialWorker::Task task) {
      // Notified under the lock: the test may end, and destroy this queue, as soon as it sees the task.
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
      wake_.notify_all();
    };
  }
  // Waits (with the deadline) for `count` tasks, then runs every queued one.
  bool run(std::size_t count = 1) {
    std::deque<SerialWorker::Task> tasks;
    {
      std::unique_lock lock(mutex_);
      if (!wake_.wait_for(lock, kDeadline, [&] { return tasks_.size() >= count; })) return false;
      tasks.swap(tasks_);
    }
    for (auto& task : tasks) task();
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<SerialWorker::Task> tasks_;
};

// Polls with a deadline; the conditions here change on another thread.
bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(SerialWorker, RunsTasksOneAtATimeInPostingOrderOnItsOwnThread) {
  constexpr int kTasks = 500;
  std::vector<int> order;  // touched by the worker only, read after the join
  std::vector<std::thread::id> threads;
  SerialWorker worker("order");
  for (int i = 0; i < kTasks; ++i) {
    ASSERT_TRUE(worker.post([&, i] {
      order.push_back(i);
      threads.push_back(std::this_thread::get_id());
    }));
  }
  worker.stop();
  ASSERT_EQ(order.size(), static_cast<std::size_t>(kTasks));
  for (int i = 0; i < kTasks; ++i) EXPECT_EQ(order[i], i);
  EXPECT_NE(threads.front(), std::this_thread::get_id());
  EXPECT_EQ(std::count(threads.begin(), threads.end(), threads.front()), kTasks);
}

// stop() waits for the running task and everything queued behind it; from
// the moment it begins, new tasks are refused and never run.
TEST(SerialWorker, StopRefusesNewTasksThenRunsTheQueuedOnesAndJoins) {
  constexpr int kQueued = 20;
  SerialWorker worker("stop");
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  std::atomic<int> ran = 0;
  ASSERT_TRUE(worker.post([opened] { opened.wait(); }));
  for (int i = 0; i < kQueued; ++i) ASSERT_TRUE(worker.post([&ran] { ++ran; }));

  std::atomic<int> ran_when_stop_returned = -1;
  std::thread stopper([&] {
    worker.stop();
    ran_when_stop_returned = ran.load();
  });
  ASSERT_TRUE(eventually([&] { return worker.stopping(); }));
  std::atomic<bool> refused_ran = false;
  EXPECT_FALSE(worker.post([&refused_ran] { refused_ran = true; }));
  EXPECT_EQ(ran_when_stop_returned, -1);  // the gate still holds the first task
  gate.set_value();
  stopper.join();

  EXPECT_EQ(ran_when_stop_returned, kQueued);
  EXPECT_FALSE(refused_ran);
  EXPECT_TRUE(worker.idle());
  worker.stop();  // a second stop returns at once
  EXPECT_FALSE(worker.post([] {}));
}

TEST(SerialWorker, TwoThreadsStoppingAtOnceBothReturnAfterTheQueueHasRun) {
  SerialWorker worker("two-stops");
  std::atomic<int> ran = 0;
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(worker.post([&ran] { ++ran; }));
  std::atomic<int> seen_a = -1, seen_b = -1;
  std::thread a([&] {
    worker.stop();
    seen_a = ran.load();
  });
  std::thread b([&] {
    worker.stop();
    seen_b = ran.load();
  });
  a.join();
  b.join();
  EXPECT_EQ(seen_a, 100);
  EXPECT_EQ(seen_b, 100);
}

TEST(SerialWorker, DestructionRunsWhatIsQueued) {
  std::atomic<int> ran = 0;
  {
    SerialWorker worker("destroy");
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(worker.post([&ran] { ++ran; }));
  }
  EXPECT_EQ(ran, 50);
}

TEST(SerialWorker, ATaskThatThrowsDoesNotStopTheOnesBehindIt) {
  SerialWorker worker("throws");
  std::atomic<int> ran = 0;
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(worker.post([] { throw std::runtime_error("disk full"); }));
  ASSERT_TRUE(worker.post([&ran] { ++ran; }));
  worker.stop();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(ran, 1);
  EXPECT_NE(err.find("a task of the throws worker failed: disk full"), std::string::npos) << err;
}

// A receiver that records the answers it gets; ASan reports any answer run on a dead one.
struct Receiver {
  std::vector<std::string> answers;
  Lifetime lifetime;
};

TEST(SerialWorker, AnswersRunOnTheMainThreadOnlyWhileTheirReceiverLives) {
  MainQueue main;
  SerialWorker worker("answers", main.poster());
  auto kept = std::make_unique<Receiver>();
  auto gone = std::make_unique<Receiver>();
  auto held = std::make_shared<int>(7);  // what a dropped answer captured is released
  std::weak_ptr<int> held_watch = held;
  std::thread::id answered_on;
  Receiver* kept_raw = kept.get();
  Receiver* gone_raw = gone.get();
  ASSERT_TRUE(worker.post([&, kept_token = kept->lifetime.token(), gone_token = gone->lifetime.token(),
                           held = std::move(held)] {
    worker.answer(kept_token, [&, kept_raw] {
      answered_on = std::this_thread::get_id();
      kept_raw->answers.push_back("kept");
    });
    worker.answer(gone_token, [gone_raw, held] { gone_raw->answers.push_back("gone"); });
  }));
  worker.stop();
  gone.reset();  // its receiver is gone before the answer arrives

  ASSERT_TRUE(main.run(2));
  EXPECT_EQ(kept->answers, std::vector<std::string>{"kept"});
  EXPECT_EQ(answered_on, std::this_thread::get_id());
  EXPECT_TRUE(held_watch.expired());
}

TEST(SerialWorker, AnEndedLifetimeDropsAnswersAndTokensTakenAfterIt) {
  MainQueue main;
  SerialWorker worker("ended", main.poster());
  Receiver receiver;
  const Lifetime::Token before = receiver.lifetime.token();
  receiver.lifetime.end();
  receiver.lifetime.end();
  for (const Lifetime::Token& token : {before, receiver.lifetime.token()}) {
    EXPECT_FALSE(token.alive());
    EXPECT_TRUE(worker.answer(token, [&receiver] { receiver.answers.push_back("late"); }));
  }
  ASSERT_TRUE(main.run(2));
  EXPECT_TRUE(receiver.answers.empty());
}

TEST(SerialWorker, WithoutAWayToTheMainThreadAnswersAreRefused) {
  SerialWorker worker("no-main");
  Lifetime lifetime;
  bool ran = false;
  EXPECT_FALSE(worker.answer(lifetime.token(), [&ran] { ran = true; }));
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace corvella
