// Quitting while every worker is busy: a slow store operation with a write
// queued behind it, an update download the server holds open, and a paste.
// The application stops its workers before anything they use goes away;
// answers that arrive afterwards run nothing (AddressSanitizer would see it).
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/linux/process.h"
#include "shell/bridge/updater_bridge.h"
#include "shell/panel/previous_app.h"
#include "store/db_worker.h"
#include "tests/shell/shell_fixture.h"
#include "tests/updater/test_support.h"
#include "updater/install.h"

namespace corvella::testing {
namespace {

namespace fs = std::filesystem;
using updater::testing::LocalHttpsServer;

// Generous for TLS set-up on a loaded machine with sanitizers.
constexpr auto kDeadline = std::chrono::seconds(60);
// How often the slow job looks whether its worker is stopping.
constexpr auto kSlowJobPoll = std::chrono::milliseconds(1);
constexpr const char* kManifest = "/releases/latest.json";
constexpr const char* kArchive = "/releases/Corvella-99.0.0.tar.gz";

class QuitInFlightTest : public ShellTest {
 protected:
  QuitInFlightTest() : server_(server_dir_.path()) {
    // An installed release, so the updater downloads instead of refusing a development build.
    const fs::path release = server_dir_.path() / "install" / "Corvella";
    fs::create_directories(release);
    updater::testing::write_file(release / updater::kReleaseMarker, "");
    updater::testing::write_file(release / "corvella", "#!/bin/sh\nexit 3\n");
    config_ = builtin_updater_config(release / "corvella", platform::linux_release_key());
    config_.endpoint = server_.url(kManifest);
    config_.ca_file = server_.ca_file().string();
    config_.current_version = "0.3.0";
    server_.set(kManifest, {200,
                            std::string(R"({"version":"99.0.0","platforms":{")") + config_.platform +
                                R"(":{"url":")" + server_.url(kArchive) + R"(","signature":"unused"}}})",
                            "application/json"});
    server_.set(kArchive, {200, std::string(64 * 1024, 'x'), "application/gzip", false, /*stall=*/true});
  }

  // Drains the main thread until `done` holds; false at the deadline.
  bool run_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      platform_.drain();
      if (!done()) platform_.wait_for_task(std::chrono::milliseconds(50));
    }
    return true;
  }

  bool download_started() const {
    for (const auto& event : events_sent_to("main")) {
      if (event["event"] == kUpdateProgressEvent && event["payload"]["event"] == "Started") return true;
    }
    return false;
  }

  updater::testing::TempDir server_dir_;
  LocalHttpsServer server_;
  updater::UpdaterConfig config_;
};

TEST_F(QuitInFlightTest, DestroyingTheApplicationStopsEveryWorkerAndDropsTheirAnswers) {
  start([this](Application& app) { app.use_updater_config(config_); });
  const fs::path database_file = app_->database_file();

  // The download: running, held open by the server.
  auto found = call("main", "updater.check");
  ASSERT_EQ(found["ok"], true) << found.dump();
  const int download = send("main", "updater.download_and_install");
  ASSERT_TRUE(run_until([&] { return download_started(); })) << "the download never started";

  // The store: a job that runs until the worker is told to stop, and a write behind it.
  store::DbWorker* database = app_->database();
  database->submit([database](store::PromptStore&) {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (!database->stopping() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(kSlowJobPoll);
    }
  });
  const int write = send("main", "store.create_prompt", {{"title", "queued at quit"}, {"body", "b"}});

  // The paste: answered at once, its keystroke still to come.
  record_previous_app("0x2a00007");
  auto pasted = call("spotlight", "paste_to_active_app", {{"text", "pasted at quit"}});
  ASSERT_EQ(pasted["ok"], true) << pasted.dump();
  platform_.drain();  // the write reaches the database worker
  ASSERT_FALSE(answer_to("main", write).has_value());

  app_.reset();

  // Every worker was joined: the paste's keystroke is in, the queued write is committed.
  const auto names = platform_.call_names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "paste_key_up"), 1);
  EXPECT_EQ(count_rows(database_file, "SELECT COUNT(*) FROM prompts WHERE title = 'queued at quit'"), 1);
  // What the workers answered after their receivers were gone runs nothing.
  platform_.drain();
  EXPECT_FALSE(answer_to("main", write).has_value());
  EXPECT_FALSE(answer_to("main", download).has_value());
  record_previous_app("");
}

// The same quit with nothing but answers in flight: each is dropped, the
// database closes, and a second stop does nothing.
TEST_F(QuitInFlightTest, AnswersQueuedForTheMainThreadAreDroppedOnceTheApplicationIsGone) {
  start();
  const int first = send("main", "store.create_prompt", {{"title", "one"}, {"body", ""}});
  const int second = send("main", "store.count_prompts", {{"collection_id", nullptr}});
  platform_.drain();  // both calls are handed to the worker
  app_->stop_workers();
  app_->stop_workers();
  // The answers wait on the main thread while the bridge still exists...
  ASSERT_FALSE(answer_to("main", first).has_value());
  const fs::path database_file = app_->database_file();
  app_.reset();
  // ...and are dropped once it is gone.
  platform_.drain();
  EXPECT_FALSE(answer_to("main", first).has_value());
  EXPECT_FALSE(answer_to("main", second).has_value());
  EXPECT_EQ(count_rows(database_file, "SELECT COUNT(*) FROM prompts WHERE title = 'one'"), 1);
}

// After the workers have stopped, a call that would need one is answered
// with an error rather than queued where nothing will run it.
TEST_F(QuitInFlightTest, CallsAfterTheWorkersStoppedAreAnsweredWithAnError) {
  start();
  app_->stop_workers();
  struct Case {
    const char* label;
    const char* cmd;
    nlohmann::json args;
    const char* error;
  };
  const Case cases[] = {
      {"main", "store.create_prompt", {{"title", "late"}, {"body", ""}}, "store.create_prompt: the library is closed"},
      {"main", "updater.check", nlohmann::json::object(), "updater.check: the updater has stopped"},
      {"spotlight", "paste_to_active_app", {{"text", "late"}},
       "cannot paste: Corvella is quitting (the text is on the clipboard)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmd);
    auto answer = call(c.label, c.cmd, c.args);
    EXPECT_EQ(answer["ok"], false);
    EXPECT_EQ(answer["error"], c.error);
  }
}

}  // namespace
}  // namespace corvella::testing
