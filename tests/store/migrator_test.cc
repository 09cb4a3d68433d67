/*
 * Puts databases into different earlier states, runs apply_migrations() on them and compares the
 * bookkeeping table and the schema before and after. The main test is a table of cases covering
 * success, refusal and failure; the others look at digests, at existing data and at recovery.
 * Together they hold the migrator to a few rules: rows already recorded are never rewritten, a
 * refusal changes nothing, a failing migration is undone as a whole while those before it stay,
 * and no transaction is left open.
 */
#include "store/migrator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "store/checksum.h"
#include "store/migrations.h"
#include "tests/store/command_output.h"
#include "tests/store/test_store.h"

namespace corvella::store::testing {
namespace {

// One row of the bookkeeping table. SQLite has no boolean type, so success is read as the integer
// 0 or 1.
struct Recorded {
  std::int64_t version;
  std::string description;
  std::string installed_on;
  std::int64_t success;
  Blob checksum;
  std::int64_t execution_time;
};

// Needs the bookkeeping table to exist, as the query fails without it. The column numbers follow
// the SELECT list, so the two have to change together.
std::vector<Recorded> recorded(Database& db) {
  std::vector<Recorded> rows;
  ok(db.query(
      "SELECT version, description, installed_on, success, checksum, execution_time "
      "FROM _corvella_migrations ORDER BY version",
      {}, [&](const Row& row) {
        rows.push_back({row.integer(0), row.text(1), row.text(2), row.integer(3), row.blob(4), row.integer(5)});
      }));
  return rows;
}

std::vector<std::int64_t> versions(const std::vector<Recorded>& rows) {
  std::vector<std::int64_t> out;
  for (const Recorded& row : rows) out.push_back(row.version);
  return out;
}

std::vector<std::string> prompt_columns(Database& db) {
  std::vector<std::string> names;
  ok(db.query("SELECT name FROM pragma_table_info('prompts') ORDER BY cid", {},
              [&](const Row& row) { names.push_back(row.text(0)); }));
  return names;
}

std::vector<std::string> tables(Database& db) {
  std::vector<std::string> names;
  ok(db.query("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", {},
              [&](const Row& row) { names.push_back(row.text(0)); }));
  return names;
}

// A view into the list, not a copy; count must not exceed the length of the list.
std::span<const Migration> first(std::size_t count) { return migration_list().first(count); }

// The full list followed by one migration that breaks halfway through its text.
std::vector<Migration> list_with_broken_twelfth() {
  // Copied because the list itself is a read-only view. The first statement of the new entry
  // succeeds and the second fails, so there is a table "extra" that has to be rolled back.
  std::vector<Migration> list(migration_list().begin(), migration_list().end());
  list.push_back({12, "broken", "CREATE TABLE extra (x); INSERT INTO nowhere VALUES (1);"});
  return list;
}

// The first four, then a fifth whose text fails.
std::vector<Migration> list_with_broken_fifth() {
  // Version and description are those of the real fifth migration. Its first statement adds
  // collection_id before the second one fails, so that column shows whether the rollback worked.
  std::vector<Migration> list(migration_list().begin(), migration_list().begin() + 4);
  list.push_back({5, "add_prompts_collection_id",
                  "ALTER TABLE prompts ADD COLUMN collection_id INTEGER;"
                  "ALTER TABLE nowhere ADD COLUMN x;"});
  return list;
}

// In table order: the five columns of the first migration, then the three added by migrations 5, 6
// and 7.
const std::vector<std::string> kAllColumns = {"id",         "title",         "body",       "created_at",
                                              "updated_at", "collection_id", "deleted_at", "last_copied_at"};
const std::vector<std::string> kFirstColumns = {"id", "title", "body", "created_at", "updated_at"};

// The database is declared after the directory and so is closed before the directory object goes
// away.
class MigratorTest : public ::testing::Test {
 protected:
  void SetUp() override { database_.emplace(ok(Database::open(dir_.path() / "lumenark.db"))); }
  Database& db() { return *database_; }

  TempDir dir_;
  std::optional<Database> database_;
};

// Each case prepares a database of its own, runs its list once, and is then checked for the
// message, the versions recorded and the columns of prompts. The database of the fixture is not
// used here.
TEST_F(MigratorTest, Bookkeeping) {
  struct Case {
    const char* name;
    std::function<void(Database&)> prepare;
    std::vector<Migration> list;
    // When an error is set, advice must be set too, since both are searched for in the message.
    const char* error;  // parts the refusal must name; null: succeeds
    const char* advice;
    std::vector<std::int64_t> versions_after;
    std::vector<std::string> columns_after;
  };
  const std::vector<Migration> full(migration_list().begin(), migration_list().end());
  const std::vector<std::int64_t> all = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  const std::vector<std::int64_t> four = {1, 2, 3, 4};
  const Case cases[] = {
      {"fresh start", [](Database&) {}, full, nullptr, nullptr, all, kAllColumns},
      {"only 1-4 recorded", [](Database& d) { ok(apply_migrations(d, first(4))); }, full, nullptr, nullptr, all,
       kAllColumns},
      {"second start", [](Database& d) { ok(apply_migrations(d, migration_list())); }, full, nullptr, nullptr, all,
       kAllColumns},
      {"checksum of 3 differs",
       [](Database& d) {
         ok(apply_migrations(d, first(4)));
         // The zero blob has 48 bytes, the length of a SHA-384 digest, so the content alone
         // differs. Migrations 5 to 11 are pending here, and the unchanged columns show that the
         // check comes before any of them is applied.
         ok(d.execute("UPDATE _corvella_migrations SET checksum = zeroblob(48) WHERE version = 3"));
       },
       full, "migration 3 (create_prompt_tags)", "restore a backup", four, kFirstColumns},
      {"unknown version 12 recorded",
       [](Database& d) {
         ok(apply_migrations(d, first(4)));
         // The list ends at 11, so a recorded 12 is a version it does not know. The row must
         // survive the refusal.
         ok(
             d.execute("INSERT INTO _corvella_migrations (version, description, success, checksum, execution_time) "
                       "VALUES (12, 'future', TRUE, zeroblob(48), 1)"));
       },
       full,
       "migration 12",
       "newer version",
       {1, 2, 3, 4, 12},
       kFirstColumns},
      {"recorded as failed",
       [](Database& d) {
         ok(apply_migrations(d, first(4)));
         // Two rows are marked, and the message must name the lower version, 2, although 4 comes
         // first in the statement.
         ok(d.execute("UPDATE _corvella_migrations SET success = FALSE WHERE version IN (4, 2)"));
       },
       full, "migration 2 is recorded as failed", "restore a backup", four, kFirstColumns},
      {"twelfth migration fails", [](Database&) {}, list_with_broken_twelfth(),
       "migration 12 (broken) failed: no such table: nowhere", "tried again", all, kAllColumns},
      {"fifth migration fails", [](Database& d) { ok(apply_migrations(d, first(4))); }, list_with_broken_fifth(),
       "migration 5 (add_prompts_collection_id) failed: no such table: nowhere", "tried again", four, kFirstColumns},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Database database = ok(Database::open(dir.path() / "lumenark.db"));
    c.prepare(database);
    // A fresh database has no bookkeeping table yet, and recorded() would fail on it.
    const bool has_table = std::ranges::count(tables(database), std::string(kMigrationTable)) == 1;
    const std::vector<Recorded> before = has_table ? recorded(database) : std::vector<Recorded>{};

    const Status status = apply_migrations(database, c.list);
    if (c.error == nullptr) {
      EXPECT_TRUE(status) << (status ? "" : status.error().message);
    } else {
      ASSERT_FALSE(status);
      EXPECT_NE(status.error().message.find(c.error), std::string::npos) << status.error().message;
      EXPECT_NE(status.error().message.find(c.advice), std::string::npos) << status.error().message;
    }
    // SQLite leaves autocommit mode between BEGIN and COMMIT or ROLLBACK, so this catches a
    // missing end on the success path and on the error path.
    EXPECT_TRUE(database.in_autocommit()) << "a transaction was left open";

    const std::vector<Recorded> after = recorded(database);
    // When the twelfth migration fails, 1 to 11 remain recorded: each one is kept on its own, not
    // the run as a whole.
    EXPECT_EQ(versions(after), c.versions_after);
    EXPECT_EQ(prompt_columns(database), c.columns_after);
    // Rows written before the run are left exactly as they were.
    for (const Recorded& old : before) {
      const auto same = std::ranges::find(after, old.version, &Recorded::version);
      ASSERT_NE(same, after.end());
      EXPECT_EQ(same->execution_time, old.execution_time) << "version " << old.version;
      EXPECT_EQ(same->installed_on, old.installed_on) << "version " << old.version;
      EXPECT_EQ(same->checksum, old.checksum) << "version " << old.version;
    }
    // Rows this run wrote: applied, timed, with the digest of the text.
    for (const Recorded& row : after) {
      // Rows from before were compared above; what is left was added by this run.
      if (std::ranges::find(before, row.version, &Recorded::version) != before.end()) continue;
      SCOPED_TRACE("version " + std::to_string(row.version));
      const auto migration = std::ranges::find(c.list, row.version, &Migration::version);
      ASSERT_NE(migration, c.list.end());
      EXPECT_EQ(row.description, migration->description);
      EXPECT_EQ(row.success, 1);
      EXPECT_GE(row.execution_time, 0);
      // Worked out again from the text in the list and compared as raw bytes, the form in which
      // the column stores it.
      const Sha384 digest = ok(sha384(migration->sql));
      EXPECT_EQ(row.checksum, Blob(digest.begin(), digest.end()));
    }
  }
}

// The digests are checked here against an outside program, so a mistake in our own sha384(), which
// the test above relies on, would still be noticed.
TEST_F(MigratorTest, ChecksumsAgreeWithSha384sum) {
  ok(apply_migrations(db(), migration_list()));
  const std::vector<Recorded> rows = recorded(db());
  // The loop pairs row i with list entry i. That holds because both run in version order and have
  // the same length.
  ASSERT_EQ(rows.size(), 11u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].description);
    const auto text_file = dir_.path() / ("migration-" + std::to_string(rows[i].version) + ".sql");
    // The stream is a temporary, closed and flushed at the end of this statement, so the command
    // reads a complete file. Binary mode keeps line breaks as they are, since one changed byte
    // gives another digest.
    std::ofstream(text_file, std::ios::binary) << migration_list()[i].sql;
    const CommandOutput output = run_command("sha384sum " + quoted(text_file.string()));
    ASSERT_EQ(output.status, 0);
    std::string hex;
    // Two lower-case digits per byte with a leading zero, as sha384sum writes them: 10 becomes
    // "0a".
    for (const std::uint8_t byte : rows[i].checksum) {
      char pair[3];
      std::snprintf(pair, sizeof pair, "%02x", byte);
      hex += pair;
    }
    EXPECT_EQ(rows[i].checksum.size(), 48u);
    // 48 bytes make 96 hex digits; the file name follows them in the output.
    EXPECT_EQ(output.out.substr(0, 96), hex);
  }
}

TEST_F(MigratorTest, PromptsWrittenBeforeLaterMigrationsGetNullColumns) {
  ok(apply_migrations(db(), first(4)));
  ok(db().execute("INSERT INTO prompts (title, body) VALUES ('old', 'kept')"));
  // Applies only 5 to 11, on a table that already holds a row. The added columns have no default,
  // so that row reads NULL in all three.
  ok(apply_migrations(db(), migration_list()));
  auto rows = ok(db().fetch_all("SELECT title, body, collection_id, deleted_at, last_copied_at FROM prompts"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (std::vector<Value>{std::string("old"), std::string("kept"), nullptr, nullptr, nullptr}));
}

TEST_F(MigratorTest, FailedMigrationLeavesEarlierStateAndData) {
  ok(apply_migrations(db(), migration_list()));
  ok(db().execute("INSERT INTO prompts (title, body) VALUES ('before', 'the failure')"));
  // Taken after the full list has run, so any difference later comes from the broken twelfth
  // entry.
  const auto tables_before = tables(db());

  EXPECT_FALSE(apply_migrations(db(), list_with_broken_twelfth()));

  EXPECT_EQ(tables(db()), tables_before);  // "extra", made before the failing statement, is gone
  EXPECT_EQ(versions(recorded(db())), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  auto rows = ok(db().fetch_all("SELECT title FROM prompts"));
  EXPECT_EQ(rows, (std::vector<std::vector<Value>>{{std::string("before")}}));
  // The next start with the repaired list applies it.
  std::vector<Migration> repaired = list_with_broken_twelfth();
  // The text changes under the same version number. That is accepted because the failed attempt
  // was not recorded, so there is no digest for it to disagree with.
  repaired.back().sql = "CREATE TABLE extra (x);";
  ok(apply_migrations(db(), repaired));
  EXPECT_EQ(versions(recorded(db())).back(), 12);
}

}  // namespace
}  // namespace corvella::store::testing
