// Quitting while a database call hangs (the library gained a trigger that
// recurses for ever when a prompt is added): the call is stopped, the page's
// last edit queued behind it is stored, and the quit ends long before the
// call's own budget would have ended it, whether the library page answers the
// flush or not.
#include <chrono>
#include <future>
#include <string>

#include "store/database.h"
#include "store/db_worker.h"
#include "tests/shell/shell_fixture.h"
#include "tests/store/endless.h"

namespace corvella::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Generous, for a loaded machine with sanitizers.
constexpr auto kDeadline = std::chrono::seconds(60);

class QuitWithAHangingCallTest : public ShellTest {
 protected:
  void SetUp() override {
    start();
    auto created = call("main", "store.create_prompt", {{"title", "first edit"}, {"body", "b"}});
    ASSERT_EQ(created["ok"], true) << created.dump();
    prompt_ = created["value"].get<std::int64_t>();
    // Changed under the running app: no check at start could have refused it.
    auto other = store::Database::open(app_->database_file());
    ASSERT_TRUE(other) << other.error().message;
    ASSERT_TRUE(other->execute_script(kEndlessInsertTrigger).ok());
  }

  // Drains the main thread until `done` holds; false at the deadline.
  bool run_until(const std::function<bool()>& done) {
    const auto deadline = Clock::now() + kDeadline;
    while (!done()) {
      if (Clock::now() > deadline) return false;
      platform_.drain();
      if (!done()) platform_.wait_for_task(std::chrono::milliseconds(20));
    }
    return true;
  }

  void quit_with_a_hanging_call(bool page_answers) {
    // The hanging call, as a page's new prompt would be.
    std::promise<void> running;
    std::promise<std::string> stopped;
    app_->database()->submit([&running, &stopped](store::PromptStore& store) {
      running.set_value();
      auto added = store.create_prompt("never added", "b", std::nullopt);
      stopped.set_value(added ? "it ended" : added.error().message);
    });
    ASSERT_EQ(running.get_future().wait_for(kDeadline), std::future_status::ready);
    const int write = send("main", "store.update_prompt", {{"id", prompt_}, {"title", "last edit"}, {"body", "b"}});
    platform_.drain();  // the edit is queued behind the hanging call

    const auto asked = Clock::now();
    ASSERT_TRUE(platform_.request_end());
    if (page_answers) {
      // The library page stores its edit, then says so.
      ASSERT_TRUE(run_until([&] { return answer_to("main", write).has_value(); }));
      EXPECT_EQ((*answer_to("main", write))["ok"], true) << answer_to("main", write)->dump();
      send("main", "edits_flushed");
    }
    ASSERT_TRUE(run_until([&] { return platform_.exit_status().has_value(); }));
    app_->stop_workers();
    const auto ended = Clock::now() - asked;

    EXPECT_EQ(platform_.exit_status(), 0);
    EXPECT_EQ(stopped.get_future().get(), "The library is closing: the call was stopped before it ended");
    EXPECT_EQ(count_rows(app_->database_file(), "SELECT COUNT(*) FROM prompts WHERE title = 'last edit'"), 1);
    EXPECT_EQ(count_rows(app_->database_file(), "SELECT COUNT(*) FROM prompts"), 1);
    // By design within two seconds (kFlushTimeBox + kQuitGrace); the bound
    // here leaves room for a loaded machine, and the hanging call's own
    // budget would have taken far longer.
    EXPECT_LT(ended, store::kCallBudget / 2)
        << std::chrono::duration_cast<std::chrono::milliseconds>(ended).count() << " ms";
  }

  std::int64_t prompt_ = 0;
};

TEST_F(QuitWithAHangingCallTest, TheLibraryPageAnswersTheFlush) { quit_with_a_hanging_call(true); }

TEST_F(QuitWithAHangingCallTest, TheLibraryPageNeverAnswers) { quit_with_a_hanging_call(false); }

}  // namespace
}  // namespace corvella::testing
