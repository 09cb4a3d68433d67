// Quitting: the pages are asked to store their edits, the shell waits for the
// library page's answer or the time box without blocking its loop, and every
// write a page sent before the exit is committed.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "shell/app/quit_flush.h"
#include "tests/shell/shell_fixture.h"

namespace corvella::testing {
namespace {

using Clock = std::chrono::steady_clock;

class QuitFlushTest : public ShellTest {
 protected:
  void SetUp() override { start(); }

  int flush_requests_to(const std::string& label) const {
    int count = 0;
    for (const auto& event : events_sent_to(label)) count += event["event"] == "flush-requested" ? 1 : 0;
    return count;
  }

  // Quits through `deliver`, then checks the wait and its end by the library's answer.
  void expect_quit_waits_for_the_library(const std::function<bool()>& deliver) {
    ASSERT_TRUE(deliver());
    for (const char* label : {"main", "popover", "settings", "spotlight"}) {
      EXPECT_EQ(flush_requests_to(label), 1) << label;
    }
    // The loop still serves the pages while it waits.
    EXPECT_EQ(call("main", "check_accessibility")["value"], true);
    EXPECT_FALSE(force_quit_requested());
    EXPECT_FALSE(platform_.exit_status().has_value());
    // A second quit while waiting joins the same wait.
    ASSERT_TRUE(platform_.press_accelerator("app-quit"));
    EXPECT_EQ(flush_requests_to("main"), 1);
    EXPECT_EQ(call("main", "edits_flushed")["value"], nullptr);
    EXPECT_TRUE(force_quit_requested());
    EXPECT_EQ(platform_.exit_status(), 0);
  }
};

TEST_F(QuitFlushTest, QuitCorvellaAsksEveryPageToFlushAndExitsOnceTheLibraryAnswers) {
  expect_quit_waits_for_the_library([this] { return platform_.press_accelerator("app-quit"); });
}

TEST_F(QuitFlushTest, TheTraysQuitAsksEveryPageToFlushAndExitsOnceTheLibraryAnswers) {
  expect_quit_waits_for_the_library([this] { return platform_.choose_tray_item("tray-quit"); });
}

TEST_F(QuitFlushTest, AQuitHandedOverByASecondStartTakesTheSamePath) {
  expect_quit_waits_for_the_library([this] { return platform_.hand_over({"--quit"}); });
}

TEST_F(QuitFlushTest, AnEndSignalOrTheSessionsEndTakesTheSamePath) {
  expect_quit_waits_for_the_library([this] { return platform_.request_end(); });
}

TEST_F(QuitFlushTest, WithoutAnAnswerTheTimeBoxEndsTheWaitOnTheMainThread) {
  const auto asked = Clock::now();
  ASSERT_TRUE(platform_.press_accelerator("app-quit"));
  // Nothing but the time box's task can end the wait.
  while (!platform_.exit_status().has_value() && Clock::now() - asked < kFlushTimeBox * 10) {
    platform_.wait_for_task(std::chrono::milliseconds(100));
    platform_.drain();
  }
  EXPECT_EQ(platform_.exit_status(), 0);
  EXPECT_TRUE(force_quit_requested());
  EXPECT_GE(Clock::now() - asked, kFlushTimeBox);
}

TEST_F(QuitFlushTest, AnAnswerWithoutAQuitChangesNothing) {
  EXPECT_EQ(call("main", "edits_flushed")["value"], nullptr);
  EXPECT_FALSE(force_quit_requested());
  EXPECT_FALSE(platform_.exit_status().has_value());
  EXPECT_EQ(call("main", "edits_flushed", {{"extra", 1}})["ok"], true);
}

TEST(QuitFlushAlone, WithoutALibraryWindowTheQuitGoesOnAtOnce) {
  platform::HeadlessPlatform platform;
  Events events(platform);
  QuitFlush flush(platform, events);
  int finished = 0;
  flush.begin([&] { ++finished; });
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(flush.waiting());
  EXPECT_TRUE(platform.sent_messages().empty());
}

TEST(QuitFlushAlone, ATimeBoxTaskLeftAfterTheObjectIsGoneDoesNothing) {
  platform::HeadlessPlatform platform;
  platform::WindowSpec main_window;
  main_window.label = "main";
  ASSERT_TRUE(platform.create_window(main_window).ok());
  Events events(platform);
  int finished = 0;
  {
    QuitFlush flush(platform, events, std::chrono::milliseconds(1));
    flush.begin([&] { ++finished; });
    ASSERT_TRUE(platform.wait_for_task(std::chrono::seconds(20)));
  }
  platform.drain();
  EXPECT_EQ(finished, 0);
}

std::size_t threads_of_this_process() {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) count += entry.exists() ? 1 : 0;
  return count;
}

// The time box is a task the main loop runs when it is due: the wait starts
// no thread of its own (every thread of the shell is a SerialWorker).
TEST(QuitFlushAlone, TheWaitStartsNoThreadOfItsOwn) {
  platform::HeadlessPlatform platform;
  platform::WindowSpec main_window;
  main_window.label = "main";
  ASSERT_TRUE(platform.create_window(main_window).ok());
  Events events(platform);
  QuitFlush flush(platform, events);
  int finished = 0;
  const std::size_t before = threads_of_this_process();
  flush.begin([&] { ++finished; });
  EXPECT_EQ(threads_of_this_process(), before);
  flush.flushed();
  EXPECT_EQ(finished, 1);
}

// Tasks posted with a delay run on the main thread once their time has come,
// in the order of their times; run() wakes for them.
TEST(HeadlessPlatformDelayedTasks, ATaskRunsOnceItsTimeHasComeInTheOrderOfTheirTimes) {
  platform::HeadlessPlatform platform;
  const auto posted = Clock::now();
  std::vector<std::pair<int, Clock::duration>> ran;
  const auto record = [&](int which) { return [&ran, &posted, which] { ran.emplace_back(which, Clock::now() - posted); }; };
  platform.post_to_main_after(std::chrono::milliseconds(300), record(2));
  platform.post_to_main_after(std::chrono::milliseconds(100), record(1));
  platform.post_to_main(record(0));
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (ran.size() < 3 && Clock::now() < deadline) {
    platform.wait_for_task(std::chrono::seconds(1));
    platform.drain();
  }
  ASSERT_EQ(ran.size(), 3u);
  EXPECT_EQ(ran[0].first, 0);
  EXPECT_EQ(ran[1].first, 1);
  EXPECT_GE(ran[1].second, std::chrono::milliseconds(100));
  EXPECT_EQ(ran[2].first, 2);
  EXPECT_GE(ran[2].second, std::chrono::milliseconds(300));

  platform.post_to_main_after(std::chrono::milliseconds(50), [&platform] { platform.quit(7); });
  EXPECT_EQ(platform.run({}), 7);
}

TEST(QuitFlushAlone, EveryWriteSentBeforeTheExitIsCommittedWhenTheProcessEnds) {
  constexpr int kWrites = 200;
  TempDir home;
  std::filesystem::path file;
  // Its own platform: answers left queued after the application is gone are never run.
  platform::HeadlessPlatform platform;
  {
    Application app(platform, environment_with({{"HOME", home.path().string()}}));
    ASSERT_TRUE(app.build().ok());
    file = app.database_file();
    platform.start(app.hooks());
    platform.drain();
    ASSERT_TRUE(platform.press_accelerator("app-quit"));
    for (int i = 0; i < kWrites; ++i) {
      platform.deliver_page_message(
          "main", nlohmann::json{{"id", i + 1},
                                 {"cmd", "store.create_prompt"},
                                 {"args", {{"title", "t" + std::to_string(i)}, {"body", "b"}, {"collection_id", nullptr}}}}
                      .dump());
    }
    platform.deliver_page_message("main", R"({"id": 9999, "cmd": "edits_flushed", "args": {}})");
    // Runs the calls in order: the writes are handed to the database worker, then the quit goes on.
    platform.drain();
    ASSERT_EQ(platform.exit_status(), 0);
  }
  EXPECT_EQ(count_rows(file, "SELECT COUNT(*) FROM prompts"), kWrites);
  FORCE_QUIT.store(false);
}

}  // namespace
}  // namespace corvella::testing
