// corvella-harness [--port N] [--seed-prompts N] [--home DIR]: prints
// "listening on http://127.0.0.1:PORT" as its first line, then serves until
// SIGTERM, SIGINT or a quit command, and removes its temporary home on the way
// out. --home uses DIR as the home instead and keeps it, so a test can read the
// database after the process has ended. --seed-prompts fills
// the fresh store with N prompts (in a few collections) before it listens, for
// benchmarks of large libraries. The store's clock is real time plus an
// offset that POST /test/clock moves forward.
#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "platform/headless/headless_platform.h"
#include "shell/app/application.h"
#include "shell/app/diagnostics.h"
#include "store/db_worker.h"
#include "tests/harness/harness_server.h"
#include "tests/support/test_clock.h"

namespace {

// Enough collections that rows carry different sub-labels.
constexpr int kSeedCollections = 8;

// Words the seeded titles and bodies draw on, so searches narrow the list by different amounts.
constexpr const char* kSeedWords[] = {"summary", "review", "email",  "story",   "code",   "translate",
                                      "outline", "plan",   "letter", "tweet",   "recipe", "lesson",
                                      "report",  "poem",   "debug",  "meeting", "pitch",  "essay"};

// One transaction for all rows: committing each insert on its own would take minutes.
corvella::Status seed_prompts(corvella::store::PromptStore& store, int count) {
  auto& db = store.database();
  // A large seed outlasts one call's budget, as an import does: each statement gets its own.
  const corvella::store::StatementLimitScope each_statement(db, corvella::store::StatementLimit{});
  if (auto begun = db.execute_script("BEGIN"); !begun) return begun;
  std::vector<std::int64_t> collections;
  for (int i = 0; i < kSeedCollections; ++i) {
    auto id = store.create_collection("Collection " + std::to_string(i + 1));
    if (!id) return id.error();
    collections.push_back(*id);
  }
  constexpr int kWords = sizeof(kSeedWords) / sizeof(kSeedWords[0]);
  for (int i = 0; i < count; ++i) {
    const std::string first = kSeedWords[i % kWords];
    const std::string second = kSeedWords[(i / kWords) % kWords];
    const std::string title = "Prompt " + std::to_string(i) + " " + first + " " + second;
    const std::string body = "Write a " + first + " about " + second + " for case " + std::to_string(i) +
                             ".\nKeep it short, clear and friendly.";
    // Every third prompt is in no collection.
    std::optional<std::int64_t> collection;
    if (i % 3 != 0) collection = collections[i % collections.size()];
    if (auto id = store.create_prompt(title, body, collection); !id) return id.error();
  }
  return db.execute_script("COMMIT");
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  int seed_count = 0;
  std::string kept_home;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--port") port = std::atoi(argv[i + 1]);
    if (std::string(argv[i]) == "--seed-prompts") seed_count = std::atoi(argv[i + 1]);
    if (std::string(argv[i]) == "--home") kept_home = argv[i + 1];
  }
  // Signals are taken by one thread that asks the loop to end, so the
  // temporary home is always cleaned up.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  // SQLite's 'now' from a clock the tests move (POST /test/clock), before any connection opens.
  if (auto clock = corvella::testing::install_test_clock(); !clock) {
    corvella::log_line("Failed to install the test clock: " + clock.error().message);
    return 1;
  }

  std::random_device random;
  const auto home = kept_home.empty()
                        ? std::filesystem::temp_directory_path() / ("corvella-harness-" + std::to_string(random()))
                        : std::filesystem::path(kept_home);
  std::filesystem::create_directories(home);

  corvella::platform::HeadlessPlatform platform;
  corvella::Application app(platform, corvella::Environment{[&](std::string_view name) -> std::optional<std::string> {
                              if (name == "HOME") return home.string();
                              return std::nullopt;
                            }});
  if (auto built = app.build(); !built) {
    corvella::log_line("Failed to build the application: " + built.error().message);
    return 101;
  }
  if (seed_count > 0) {
    auto seeded = app.database()->run([&](corvella::store::PromptStore& store) { return seed_prompts(store, seed_count); }).get();
    if (!seeded) {
      corvella::log_line("Failed to seed the store: " + seeded.error().message);
      return 1;
    }
  }
  corvella::harness::HarnessServer server(platform, app);
  auto bound = server.listen(port);
  if (!bound) {
    std::fprintf(stderr, "%s\n", bound.error().message.c_str());
    return 1;
  }
  std::thread([&] {
    int signal = 0;
    sigwait(&stop_signals, &signal);
    platform.post_to_main([&] { platform.quit(0); });
  }).detach();

  std::printf("listening on http://127.0.0.1:%d\n", *bound);
  std::fflush(stdout);
  int status = app.run();
  server.stop();
  std::error_code ignored;
  if (kept_home.empty()) std::filesystem::remove_all(home, ignored);
  return status;
}
