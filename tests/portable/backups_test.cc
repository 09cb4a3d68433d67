// Backups: made whole with SQLite's online backup, listed, pruned, restored,
// and made before a migration changes an existing library.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "store/migrations.h"
#include "store/migrator.h"
#include "store/portable/timestamps.h"
#include "store/sql_service.h"
#include "tests/portable/portable_test_support.h"
#include "tests/store/damage.h"
#include "tests/store/hostile_schema.h"

namespace corvella::store::portable::testing {
namespace {

using namespace std::chrono;

// The fixture works on a live library supplied by LibraryTest and derives the backup folder from
// that library's own file. The tests make or restore copies through the library functions, then
// read the results back from disk: the folder listing shows which copies exist, and opening a copy
// shows what it holds.
class BackupTest : public LibraryTest {
 protected:
  std::filesystem::path folder() const { return backup_folder_of(file()); }

  // Reasons keep the listing's order, newest first, and repeat when several backups share one.
  // Copies made close together can come out in either order, so sort before comparing.
  std::vector<std::string> reasons() {
    std::vector<std::string> reasons;
    for (const BackupInfo& backup : ok(list_backups(folder()))) reasons.push_back(backup.reason);
    return reasons;
  }

  std::vector<std::string> prompts_in(const std::filesystem::path& backup) {
    Database copy = ok(Database::open(backup));
    return prompt_rows(copy);
  }
};

TEST_F(BackupTest, ABackupIsAWholeCopyUnderADatedName) {
  prompt("Kept", "in the backup", ok(store().create_collection("C")), {"t"});
  // Taken before the copy is made, so that the time in its name can be checked from both sides.
  const auto before = system_clock::now();
  const std::filesystem::path backup = ok(make_backup(db(), folder(), "daily"));
  EXPECT_EQ(backup.parent_path(), folder());
  EXPECT_TRUE(std::regex_match(backup.filename().string(), std::regex(R"(corvella-\d{8}-\d{6}-daily\.db)")))
      << backup;
  EXPECT_EQ(prompts_in(backup), prompt_rows(db()));

  const std::vector<BackupInfo> listed = ok(list_backups(folder()));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].file, backup);
  EXPECT_EQ(listed[0].reason, "daily");
  EXPECT_EQ(listed[0].bytes, static_cast<std::int64_t>(std::filesystem::file_size(backup)));
  const auto made = parse_store_time(listed[0].created_at);
  ASSERT_TRUE(made.has_value()) << listed[0].created_at;
  // Names carry whole seconds. A backup begun at 10:00:05.7 is stamped 10:00:05, which is earlier
  // than the unrounded start, so the lower bound is floored. The upper bound needs no rounding,
  // because dropping the fraction only moves a time back.
  EXPECT_GE(*made, floor<seconds>(before));
  EXPECT_LE(*made, system_clock::now());
  EXPECT_EQ(names_in(folder()).size(), 1u);  // no partial file left behind
}

TEST_F(BackupTest, ListsNewestFirstAndKeepsTheNewestOfEachReason) {
  // No backup has been made yet, so the folder must be created before files can be put in it.
  std::filesystem::create_directories(folder());
  // Older backups, dated by name; foreign files are ignored.
  for (const char* name : {"corvella-20240101-000000-daily.db", "corvella-20240102-000000-daily.db",
                           "corvella-20240103-000000-daily.db", "corvella-20240103-000000-daily-2.db",
                           "corvella-20240101-120000-migration.db", "notes.txt", "corvella-2024-daily.db",
                           "corvella-20241301-000000-daily.db"}) {
    // The content is not a database, yet the well-named files must still be listed and counted:
    // both go by file name alone.
    write_text(folder() / name, "x");
  }
  // With the new copy there are five daily backups and three may stay, so 20240101 and 20240102
  // go. The migration copy is older than every daily that stays but survives, because the limit
  // counts each reason on its own. The name with month 13 and the one without a full date are no
  // backups and never appear in the list.
  const std::filesystem::path newest = ok(make_backup(db(), folder(), "daily", 3));
  const std::vector<BackupInfo> listed = ok(list_backups(folder()));
  std::vector<std::string> names;
  for (const BackupInfo& backup : listed) names.push_back(backup.file.filename().string());
  EXPECT_EQ(names, (std::vector<std::string>{newest.filename().string(), "corvella-20240103-000000-daily-2.db",
                                             "corvella-20240103-000000-daily.db",
                                             "corvella-20240101-120000-migration.db"}));
  // This is the "-2" file. Its number orders it above its twin but is no part of the time, which
  // comes from the name and not from when the file was written.
  EXPECT_EQ(listed[1].created_at, "2024-01-03 00:00:00");
  EXPECT_TRUE(std::filesystem::exists(folder() / "notes.txt"));
}

TEST_F(BackupTest, TwoBackupsInOneSecondGetTwoNames) {
  // Nothing holds the clock still. The three calls normally fall within one second and need
  // distinct names; if the second turns between them, the checks hold just the same.
  const auto first = ok(make_backup(db(), folder(), "manual"));
  const auto second = ok(make_backup(db(), folder(), "manual"));
  const auto third = ok(make_backup(db(), folder(), "manual"));
  EXPECT_NE(first, second);
  EXPECT_NE(second, third);
  EXPECT_EQ(ok(list_backups(folder())).size(), 3u);
  EXPECT_EQ(ok(list_backups(folder())).front().file, third);
}

TEST_F(BackupTest, BadArgumentsAreRefused) {
  // The reason becomes part of the file name. The refused values are empty, hold a capital, a
  // space, a path separator or a digit, or have a dash at either end; an inner dash is fine, as in
  // "before-restore".
  for (const char* reason : {"", "Daily", "two words", "../x", "-x", "x-", "v2"}) {
    EXPECT_NE(error_of(make_backup(db(), folder(), reason)).find("reason"), std::string::npos) << reason;
  }
  EXPECT_NE(error_of(make_backup(db(), folder(), "daily", 0)).find("at least one"), std::string::npos);
  write_text(dir_.path() / "a-file", "");
  EXPECT_NE(error_of(make_backup(db(), dir_.path() / "a-file", "daily")).find("a-file"), std::string::npos);
  // A folder that does not exist is an empty list and not an error, so a library that was never
  // backed up needs no special case.
  EXPECT_TRUE(ok(list_backups(dir_.path() / "missing")).empty());
}

TEST_F(BackupTest, RestoreBringsBackTheCopyAndBacksUpWhatItReplaces) {
  prompt("Before", "the backup");
  const std::vector<std::string> then = prompt_rows(db());
  const auto backup = ok(make_backup(db(), folder(), "manual"));
  prompt("After", "the backup");
  // Two snapshots: the restored library must equal the earlier one, and the safety copy must equal
  // this later one, with both prompts.
  const std::vector<std::string> now_rows = prompt_rows(db());

  ok(restore_backup(backup, db()));
  EXPECT_EQ(prompt_rows(db()), then);
  // The store goes on working on the restored library.
  EXPECT_EQ(ok(store().list_prompts(std::nullopt, std::nullopt, std::nullopt)).size(), 1u);
  // Both made within a second or so: found by reason, not by order.
  std::vector<std::string> made = reasons();
  std::ranges::sort(made);
  EXPECT_EQ(made, (std::vector<std::string>{"before-restore", "manual"}));
  // A safety copy made after the replacement would hold only the first prompt and fail here. The
  // check of the reasons above makes sure that this loop finds such a copy.
  for (const BackupInfo& info : ok(list_backups(folder()))) {
    if (info.reason == kRestoreBackup) {
      EXPECT_EQ(prompts_in(info.file), now_rows);
    }
  }
}

TEST_F(BackupTest, RestoreMigratesAnOlderBackup) {
  // A library at migration 7, as an older version left it.
  const TempDir old_dir;
  {
    Database old = ok(Database::open(old_dir.path() / "old.db"));
    ok(apply_migrations(old, migration_list().first(7)));
    ok(old.execute("INSERT INTO prompts (title, body) VALUES ('old', 'one')"));
  }
  ok(restore_backup(old_dir.path() / "old.db", db()));
  // One row for each known migration shows that those after the seventh ran on the restored
  // library. The next check looks for an index in the schema itself, so the records alone are not
  // taken as proof.
  EXPECT_EQ(rows(db(), "_corvella_migrations"), static_cast<std::int64_t>(migration_list().size()));
  EXPECT_EQ(rows(db(), "sqlite_master WHERE type = 'index' AND name = 'prompts_live_by_update'"), 1);
  EXPECT_EQ(rows(db(), "prompts WHERE title = 'old'"), 1);
}

TEST_F(BackupTest, RestoreRefusesWhatIsNotASoundCorvellaLibrary) {
  prompt("Current", "library");
  const std::vector<std::string> current = prompt_rows(db());
  const TempDir other_dir;
  const auto path = [&](const char* name) { return other_dir.path() / name; };

  write_text(path("text.db"), "this is not a database at all, just some text that is long enough");
  {
    Database foreign = ok(Database::open(path("foreign.db")));
    ok(foreign.execute_script("CREATE TABLE things (x)"));
  }
  {
    Database newer = ok(Database::open(path("newer.db")));
    ok(apply_migrations(newer, migration_list()));
    ok(newer.execute("INSERT INTO _corvella_migrations (version, description, success, checksum, execution_time) "
                     "VALUES (99, 'future', TRUE, x'00', 0)"));
  }
  {
    Database damaged = ok(Database::open(path("damaged.db")));
    ok(apply_migrations(damaged, migration_list()));
    // The 50 bodies come to 25,000 bytes, more than one page at SQLite's default size of 4096. The
    // view points into a temporary string that lives until the end of this statement, so the bytes
    // are valid throughout the call.
    for (int i = 0; i < 50; ++i) ok(damaged.execute("INSERT INTO prompts (title, body) VALUES ('x', ?)", {std::string_view(std::string(500, 'y'))}));
  }
  corvella::testing::overwrite_root_page(path("damaged.db"), "prompts");

  struct Case {
    const char* file;
    const char* reason;
  };
  // Each file is meant to fail a different check, and missing.db is never created. The error must
  // name both the file and the reason, and the library is compared after every case, so a partial
  // replacement shows up beside the case that caused it.
  for (const Case& test : {Case{"missing.db", "no such file"}, Case{"text.db", "not a readable SQLite database"},
                           Case{"foreign.db", "not a Corvella library"}, Case{"newer.db", "newer version"},
                           Case{"damaged.db", "damaged"}}) {
    SCOPED_TRACE(test.file);
    const std::string error = error_of(restore_backup(path(test.file), db()));
    EXPECT_NE(error.find(path(test.file).string()), std::string::npos) << error;
    EXPECT_NE(error.find(test.reason), std::string::npos) << error;
    EXPECT_EQ(prompt_rows(db()), current);
  }
  EXPECT_TRUE(reasons().empty());  // nothing replaced, so nothing backed up
}

// A backup is data: one that another program added SQL to is refused by
// name before anything is copied or replaced, so its trigger never runs.
TEST_F(BackupTest, RestoreRefusesObjectsCorvellaDidNotCreate) {
  prompt("Current", "library");
  const std::vector<std::string> current = prompt_rows(db());
  // The SQL text is compared along with the names, so an added or altered trigger or view is
  // noticed even when no prompt has changed.
  const auto schema = [this] { return ok(db().fetch_all("SELECT type, name, sql FROM sqlite_master ORDER BY name")); };
  const auto schema_before = schema();
  for (const auto& hostile : corvella::testing::kHostileSchemas) {
    SCOPED_TRACE(hostile.what);
    const TempDir other_dir;
    const std::filesystem::path backup = other_dir.path() / "hostile.db";
    {
      Database made = ok(Database::open(backup));
      ok(apply_migrations(made, migration_list()));
      ok(made.execute("INSERT INTO prompts (title, body) VALUES ('theirs', 'body')"));
    }
    corvella::testing::add_hostile_schema(backup, hostile);

    const std::string error = error_of(restore_backup(backup, db()));
    EXPECT_NE(error.find(backup.string() + " cannot be restored: it holds " + hostile.named +
                         " that Corvella did not create"),
              std::string::npos)
        << error;
    EXPECT_EQ(schema(), schema_before);
    // A real insert gives any trigger that came across a chance to show itself. The row is deleted
    // again so that the library equals its starting rows, both for the check below and for the
    // next round.
    ok(store().create_prompt("added after", "its own body", std::nullopt));
    EXPECT_EQ(rows(db(), "prompts WHERE body = 'PWNED'"), 0);
    ok(db().execute("DELETE FROM prompts WHERE title = 'added after'"));
    EXPECT_EQ(prompt_rows(db()), current);
  }
  EXPECT_TRUE(reasons().empty());  // nothing replaced, so nothing backed up
}

// Seven copies of the library as it was before earlier restores; a restore
// that fails after its own copy was made must neither leave that copy nor
// push the oldest of them out.
TEST_F(BackupTest, AFailedRestoreKeepsEverySafetyCopyAndASuccessfulOneAddsOne) {
  prompt("Before", "the backup");
  const auto backup = ok(make_backup(db(), folder(), "manual"));
  std::vector<std::string> old_copies;
  // Fills the limit exactly, so one more copy must push one out. Days below 10 get a leading zero
  // to keep the date at eight digits: day 3 gives corvella-20240103-000000-before-restore.db. The
  // oldest is at the front of old_copies.
  for (int day = 1; day <= kRestoreBackupsKept; ++day) {
    old_copies.push_back("corvella-202401" + std::string(day < 10 ? "0" : "") + std::to_string(day) +
                         "-000000-before-restore.db");
    write_text(folder() / old_copies.back(), "an older library");
  }
  const auto names = [this] { return names_in(folder()); };
  const std::vector<std::string> before = names();

  {
    // Another program is writing: the library cannot be replaced.
    Database writer = ok(Database::open(file()));
    // BEGIN IMMEDIATE takes the write lock at once. Other connections can still read the library
    // but cannot write to it, so the replacement fails as busy until the ROLLBACK below frees the
    // lock for the second restore.
    ok(writer.execute_script("BEGIN IMMEDIATE; INSERT INTO tags (name) VALUES ('held')"));
    const std::string error = error_of(restore_backup(backup, db()));
    EXPECT_NE(error.find("busy"), std::string::npos) << error;
    EXPECT_EQ(names(), before);
    ok(writer.execute_script("ROLLBACK"));
  }

  const Restored restored = ok(restore_backup(backup, db()));
  ASSERT_TRUE(restored.safety_backup.has_value());
  EXPECT_TRUE(restored.warning.empty()) << restored.warning;
  std::vector<std::string> copies;
  for (const BackupInfo& info : ok(list_backups(folder()))) {
    if (info.reason == kRestoreBackup) copies.push_back(info.file.filename().string());
  }
  ASSERT_EQ(copies.size(), static_cast<std::size_t>(kRestoreBackupsKept));
  EXPECT_EQ(copies.front(), restored.safety_backup->filename().string());
  EXPECT_FALSE(std::filesystem::exists(folder() / old_copies.front())) << "only the oldest goes";
  EXPECT_TRUE(std::filesystem::exists(folder() / old_copies.back()));
}

TEST_F(BackupTest, DailyBackupIsDueAfterADay) {
  const auto now = system_clock::now();
  EXPECT_TRUE(daily_backup_due(folder(), now));
  ok(make_backup(db(), folder(), "migration"));
  EXPECT_TRUE(daily_backup_due(folder(), now));  // other reasons do not count
  ok(make_backup(db(), folder(), "daily"));
  // The edges are measured from the time in the listing and not from the clock, so they are exact:
  // 23:59:59 later is not due, 24:00:00 later is. If both copies share a second, either gives the
  // same time.
  const auto made = *parse_store_time(ok(list_backups(folder())).front().created_at);
  EXPECT_FALSE(daily_backup_due(folder(), made));
  EXPECT_FALSE(daily_backup_due(folder(), made + hours{24} - seconds{1}));
  EXPECT_TRUE(daily_backup_due(folder(), made + hours{24}));
}

// Start-up's path: an existing library is copied before its schema changes.
class MigrationBackupTest : public ::testing::Test {
 protected:
  // A library left at migration 7 with one prompt.
  std::filesystem::path old_library() {
    // The name must be the one that kDatabaseUrl leads to in this folder. Otherwise
    // open_and_migrate would start a new library and have nothing to back up.
    const auto file = dir_.path() / "lumenark.db";
    Database old = ok(Database::open(file));
    ok(apply_migrations(old, migration_list().first(7)));
    ok(old.execute("INSERT INTO prompts (title, body) VALUES ('old', 'one')"));
    return file;
  }

  TempDir dir_;
};

TEST_F(MigrationBackupTest, AnExistingLibraryIsBackedUpBeforeItMigrates) {
  const auto file = old_library();
  ok(open_and_migrate(dir_.path(), kDatabaseUrl, migration_list()));
  const auto backups = ok(list_backups(dir_.path() / "backups"));
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(backups[0].reason, "migration");
  Database copy = ok(Database::open(backups[0].file));
  EXPECT_EQ(prompt_rows(copy).size(), 1u);
  // Version 7 in the copy shows that it was taken before the first pending migration, not partway
  // through.
  EXPECT_EQ(std::get<std::int64_t>(ok(copy.fetch_all("SELECT MAX(version) FROM _corvella_migrations")).at(0).at(0)), 7);

  // Up to date: nothing to migrate, no new copy.
  ok(open_and_migrate(dir_.path(), kDatabaseUrl, migration_list()));
  EXPECT_EQ(ok(list_backups(dir_.path() / "backups")).size(), 1u);
  (void)file;
}

TEST_F(MigrationBackupTest, ANewLibraryHasNothingToBackUp) {
  ok(open_and_migrate(dir_.path(), kDatabaseUrl, migration_list()));
  // A new library has every migration pending too, so pending migrations alone must not cause a
  // backup; there has to be an existing library.
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "backups"));
}

TEST_F(MigrationBackupTest, WithoutABackupNoMigrationRuns) {
  const auto file = old_library();
  // A plain file under this name keeps the backup folder from being created, which makes the
  // backup fail.
  write_text(dir_.path() / "backups", "a file where the folder should be");
  const std::string error = error_of(open_and_migrate(dir_.path(), kDatabaseUrl, migration_list()));
  EXPECT_NE(error.find("no migration was applied"), std::string::npos) << error;
  // Opened directly, because open_and_migrate would try to migrate the library and so disturb the
  // version being checked.
  Database db = ok(Database::open(file));
  EXPECT_EQ(std::get<std::int64_t>(ok(db.fetch_all("SELECT MAX(version) FROM _corvella_migrations")).at(0).at(0)), 7);
}

}  // namespace
}  // namespace corvella::store::portable::testing
