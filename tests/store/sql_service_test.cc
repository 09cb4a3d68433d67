/*
 * Checks how a database URL and a config folder become a migrated SQLite file, and what is left on
 * disk when that fails. The URL rules are tested alone first; then open_and_migrate runs against
 * missing folders, a file of another kind and folders or files without write permission. The
 * failure cases look at the error text as well as the disk, since a refused start must leave what
 * was there unchanged. Permission cases go through a helper that gives up root's rights in a child
 * process, because root is not held back by file modes.
 */
#include "store/sql_service.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "store/migrations.h"
#include "store/migrator.h"
#include "tests/store/test_store.h"

namespace corvella::store::testing {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string, so
// whether a file exists has to be tested separately.
std::string bytes_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DatabaseUrl, OnlyAPlainSqliteFileName) {
  struct Case {
    const char* url;
    const char* name;  // null: refused
  };
  // What follows the prefix must be a bare name inside the config folder, so a path and ".." are
  // refused. The prefix is matched with its letter case, and the last row leaves ":memory:",
  // SQLite's name for a database without a file.
  const Case cases[] = {
      {"sqlite:lumenark.db", "lumenark.db"},
      {"sqlite:with space.db", "with space.db"},
      {"sqlite:", nullptr},
      {"lumenark.db", nullptr},
      {"postgres://localhost/lumenark", nullptr},
      {"SQLITE:lumenark.db", nullptr},
      {"sqlite:/etc/lumenark.db", nullptr},
      {"sqlite:../lumenark.db", nullptr},
      {"sqlite:..", nullptr},
      {"sqlite::memory:", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    Result<std::string> name = database_file_name(c.url);
    if (c.name != nullptr) {
      EXPECT_EQ(ok(std::move(name)), c.name);
    } else {
      EXPECT_NE(error_of(name).find(std::string("unsupported database URL \"") + c.url + "\""), std::string::npos);
    }
  }
}

TEST(OpenAndMigrate, FirstStartCreatesFolderAndFile) {
  TempDir dir;
  // Three levels that do not exist yet, so creating only the last folder would not be enough.
  const fs::path config = dir.path() / "no" / "such" / "folder";
  const fs::path file = ok(open_and_migrate(config, kDatabaseUrl, migration_list()));
  EXPECT_EQ(file, config / "lumenark.db");
  ASSERT_TRUE(fs::is_regular_file(file));
  Database db = ok(Database::open(file));
  auto rows = ok(db.fetch_all("SELECT COUNT(*) FROM _corvella_migrations WHERE success"));
  // The number of migrations recorded as successful, read through a new connection to the file. It
  // has to grow with the migration list.
  EXPECT_EQ(rows.at(0).at(0), Value(std::int64_t{11}));
}

TEST(OpenAndMigrate, RefusesBadUrlBeforeTouchingTheDisk) {
  TempDir dir;
  EXPECT_FALSE(open_and_migrate(dir.path() / "config", "sqlite:", migration_list()));
  // The folder did not exist before the call either, so its absence shows that the URL is checked
  // before any folder is made.
  EXPECT_FALSE(fs::exists(dir.path() / "config"));
}

TEST(OpenAndMigrate, FileThatIsNotADatabaseIsLeftAsItWas) {
  TempDir dir;
  const fs::path file = dir.path() / "lumenark.db";
  std::string text;
  for (int i = 0; i < 200; ++i) text += "These are my notes, not a database. ";
  // The stream is a temporary and closes at the end of this statement, so the text is on disk
  // before the open. At 7200 bytes it is far longer than an SQLite header.
  std::ofstream(file, std::ios::binary) << text;

  const std::string error = error_of(open_and_migrate(dir.path(), kDatabaseUrl, migration_list()));
  EXPECT_NE(error.find(file.string()), std::string::npos) << error;
  EXPECT_NE(error.find("file is not a database"), std::string::npos) << error;
  EXPECT_EQ(bytes_of(file), text);
  EXPECT_FALSE(fs::exists(dir.path() / "lumenark.db-journal"));
}

TEST(OpenAndMigrate, FolderBlockedByAFile) {
  TempDir dir;
  std::ofstream(dir.path() / "occupied") << "x";
  // The parent is a regular file, so no folder can be made below it, whoever runs the test, and no
  // change of user is needed here.
  const fs::path config = dir.path() / "occupied" / "corvella";
  EXPECT_EQ(error_of(open_and_migrate(config, kDatabaseUrl, migration_list())),
            "cannot create the folder " + config.string() + ": Not a directory");
}

// Runs `attempt` without the power to ignore file permissions: as root, in a
// child process that has become "nobody". Answers the error text, or "" on success.
std::string failure_without_privileges(const std::function<Result<fs::path>()>& attempt) {
  // For an ordinary user the file modes already count, so the attempt can run in this process.
  if (geteuid() != 0) {
    Result<fs::path> result = attempt();
    return result ? "" : result.error().message;
  }
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) throw StepFailed("pipe failed");
  const pid_t child = fork();
  if (child == 0) {
    // The child keeps only the writing end; its message goes back through the pipe because its
    // memory is a copy the parent cannot see.
    close(pipe_ends[0]);
    constexpr uid_t kNobody = 65534;
    // The group goes first: once setuid has given up root, the process may no longer change its
    // group.
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    Result<fs::path> result = attempt();
    const std::string message = result ? "" : result.error().message;
    const ssize_t written = write(pipe_ends[1], message.data(), message.size());
    // _exit skips the exit handlers and the buffered output copied from the parent, which would
    // otherwise run or print twice.
    _exit(written == static_cast<ssize_t>(message.size()) ? 0 : 3);
  }
  // While the parent holds a writing end open, read() cannot report the end of the data and the
  // loop below would wait forever.
  close(pipe_ends[1]);
  std::string message;
  char buffer[512];
  ssize_t read_bytes = 0;
  while ((read_bytes = read(pipe_ends[0], buffer, sizeof buffer)) > 0) message.append(buffer, read_bytes);
  close(pipe_ends[0]);
  int status = 0;
  // Waits only after the pipe is drained; a child blocked on a full pipe would never exit.
  waitpid(child, &status, 0);
  // Codes 2 and 3 mean the child could not change user or send its message. Without this check its
  // empty text would pass for success.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw StepFailed("the unprivileged child failed");
  return message;
}

TEST(OpenAndMigrate, ReadOnlyFolder) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& file)> prepare;  // runs with full rights
    const char* error;
  };
  const Case cases[] = {
      {"no database yet", [](const fs::path&) {}, "cannot open the database"},
      {"database needing migrations 5 to 7",
       [](const fs::path& file) {
         Database db = ok(Database::open(file));
         // Only the first four are applied, so the later open still has migrations to run. The
         // file itself is then made writable for everyone, which leaves the folder as the only
         // obstacle.
         ok(apply_migrations(db, migration_list().first(4)));
         fs::permissions(file, fs::perms::all);
       },
       // The backup made before migrating is refused first; no migration runs without it.
       "cannot create the backup folder"},
      {"write-protected database",
       [](const fs::path& file) {
         Database db = ok(Database::open(file));
         ok(apply_migrations(db, migration_list()));
         fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       },
       "for writing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The child belongs to neither the owner nor the group, so it needs these bits to pass through
    // the folder on its way to "config".
    fs::permissions(dir.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    const fs::path config = dir.path() / "config";
    fs::create_directory(config);
    const fs::path file = config / "lumenark.db";
    c.prepare(file);
    const bool existed = fs::exists(file);
    const std::string before = existed ? bytes_of(file) : "";
    // Locked after prepare, which still has to write here. Without write permission no new file
    // can be made in the folder, be it a database, a journal or a backup.
    fs::permissions(config, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);

    const std::string error =
        failure_without_privileges([&] { return open_and_migrate(config, kDatabaseUrl, migration_list()); });

    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_NE(error.find(file.string()), std::string::npos) << error;
    // A failed start may neither create the file nor remove it, and the bytes below show that it
    // did not change it either.
    EXPECT_EQ(fs::exists(file), existed);
    if (existed) {
      EXPECT_EQ(bytes_of(file), before);
    }
  }
}

}  // namespace
}  // namespace corvella::store::testing
