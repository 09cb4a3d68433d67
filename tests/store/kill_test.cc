// Killing a process in the middle of its writes must never corrupt the file.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <sstream>
#include <string>

#include "store/migrations.h"
#include "store/sql_service.h"
#include "tests/store/test_store.h"

// Runs a separate writer program on one migrated library, kills it with SIGKILL amid its writes,
// and repeats this on the same file. The writer's reports come back over a pipe and build up in
// one record shared by the runs. After the last kill the database is opened again and checked for
// integrity, then compared with that record.
extern char** environ;

namespace corvella::store::testing {
namespace {

// Generous: each write waits for the disk, and the machine may be loaded.
constexpr auto kDeadline = std::chrono::seconds(120);
constexpr int kWritesBeforeKill = 200;
constexpr int kRuns = 4;

// Carried across runs, so the final checks also cover ids reported before earlier kills.
struct Reported {
  std::set<std::int64_t> kept;
  std::set<std::int64_t> purged;
  int writes = 0;
};

// Starts the writer, reads its reports until it has made `writes` more writes,
// then kills it with SIGKILL.
void run_and_kill(const std::filesystem::path& file, int writes, Reported& reported) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  const std::string program = CORVELLA_WRITE_LOOP_PATH;
  const std::string path = file.string();
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(path.c_str()), nullptr};
  pid_t child = 0;
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its own write end, or read() would never see end of file when the writer
  // exits.
  close(out[1]);
  ASSERT_EQ(spawned, 0) << program;

  // Counted from the lines already read: if the first run stops at 203, the second aims for 403.
  const int target = reported.writes + writes;
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  std::string pending;
  bool ended = false;
  while (reported.writes < target && !ended) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd readable{out[0], POLLIN, 0};
    // A timeout or an interrupted poll goes back to the loop head, where the deadline decides.
    if (poll(&readable, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t got = read(out[0], buffer, sizeof buffer);
    if (got <= 0) {
      ended = true;
      break;
    }
    // A read may end in mid-line, so the unfinished tail waits here for the next chunk.
    pending.append(buffer, static_cast<std::size_t>(got));
    std::size_t line_end = 0;
    while ((line_end = pending.find('\n')) != std::string::npos) {
      std::istringstream line(pending.substr(0, line_end));
      pending.erase(0, line_end + 1);
      std::string what;
      std::int64_t id = 0;
      line >> what >> id;
      if (what == "keep") reported.kept.insert(id);
      if (what == "purge") reported.purged.insert(id);
      ++reported.writes;
    }
  }
  // Killing and reaping come before the assertions, so a failed run leaves no child behind.
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  close(out[0]);
  ASSERT_FALSE(ended) << "the writer stopped by itself";
  ASSERT_GE(reported.writes, target) << "the writer did not report its writes in time";
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

TEST(KillDuringWrites, FileStaysIntactAndKeepsReportedWrites) {
  TempDir dir;
  const auto file = ok(open_and_migrate(dir.path(), kDatabaseUrl, migration_list()));
  Reported reported;
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    run_and_kill(file, kWritesBeforeKill, reported);
    // A fatal assertion in the helper returns only from the helper, so the test has to stop
    // itself.
    if (::testing::Test::HasFatalFailure()) return;
  }

  Database db = ok(Database::open(file));  // rolls back what a killed writer left half done
  auto integrity = ok(db.fetch_all("PRAGMA integrity_check"));
  EXPECT_EQ(integrity, (std::vector<std::vector<Value>>{{std::string("ok")}}));
  auto foreign_keys = ok(db.fetch_all("PRAGMA foreign_key_check"));
  EXPECT_TRUE(foreign_keys.empty());

  std::set<std::int64_t> kept_rows;
  ok(db.query("SELECT id FROM prompts WHERE title = 'keep'", {},
              [&](const Row& row) { kept_rows.insert(row.integer(0)); }));
  // More rows than reports is fine: the kill can land after a commit whose report was never read.
  EXPECT_GE(kept_rows.size(), reported.kept.size());
  for (const std::int64_t id : reported.kept) EXPECT_TRUE(kept_rows.contains(id)) << "lost committed prompt " << id;
  for (const std::int64_t id : reported.purged) {
    auto rows = ok(db.fetch_all("SELECT COUNT(*) FROM prompts WHERE id = ?", {id}));
    EXPECT_EQ(rows.at(0).at(0), Value(std::int64_t{0})) << "purged prompt " << id << " came back";
  }
}

}  // namespace
}  // namespace corvella::store::testing
