// Start-up's way into the library: a file that is damaged, is not a database,
// is locked or cannot be written is told apart and left exactly as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <span>
#include <vector>

#include "store/migrations.h"
#include "store/migrator.h"
#include "store/sql_service.h"
#include "tests/store/damage.h"
#include "tests/store/hostile_schema.h"
#include "tests/store/test_store.h"

namespace corvella::store::testing {
namespace {

namespace fs = std::filesystem;
using corvella::testing::bytes_of;
using corvella::testing::overwrite_root_page;
using corvella::testing::kHostileSchemas;

// Builds the sound starting library the tests then damage, lock or copy. It migrates a new
// database in the folder, reopens it and stores 50 prompts with 200-character bodies, about 10,000
// bytes of body text. It adds no tags, which the case with an empty tags table relies on. The
// store and the connection are locals, so they are gone before a caller touches the file's bytes.
void write_library_with_prompts(const fs::path& folder) {
  const fs::path file = ok(open_and_migrate(folder, kDatabaseUrl, migration_list()));
  Database db = ok(Database::open(file));
  PromptStore store(db);
  for (int i = 0; i < 50; ++i) ok(store.create_prompt("Prompt " + std::to_string(i), std::string(200, 'x'), std::nullopt));
}

// Runs one open per kind of bad file, each in its own folder. The case prepares the file, its
// bytes are recorded, open_library is called, and then the reported problem, path and wording are
// compared along with the bytes.
TEST(OpenLibrary, TellsTheProblemApartAndLeavesTheFileAsItWas) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& folder, const fs::path& file)> prepare;
    OpenProblem problem;
    // A fragment that has to occur somewhere in the failure message, not the whole message.
    const char* says;
  };
  const Case cases[] = {
      {"not a database",
       [](const fs::path&, const fs::path& file) {
         // Writes 4104 bytes of plain text (4096 plus 8), so the file does not start with SQLite's
         // header. The stream is a temporary and is closed at the end of this statement, so the
         // bytes are on file before they are recorded.
         std::ofstream(file, std::ios::binary) << std::string(4096, 'n') << "my notes";
       },
       OpenProblem::not_a_database, "file is not a database"},
      {"root page of prompts overwritten",
       [](const fs::path& folder, const fs::path& file) {
         write_library_with_prompts(folder);
         overwrite_root_page(file, "prompts");
       },
       OpenProblem::damaged, "the file is damaged"},
      {"root page of tags overwritten, tags empty",
       [](const fs::path& folder, const fs::path& file) {
         write_library_with_prompts(folder);
         // The tags table has no rows, yet it still owns a root page. Reading prompts alone would
         // not touch that page, so this case needs a check that covers the tables nobody has
         // filled.
         overwrite_root_page(file, "tags");
       },
       OpenProblem::damaged, "malformed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path file = dir.path() / "lumenark.db";
    c.prepare(dir.path(), file);
    // Taken after prepare, so the damage itself is part of what must stay unchanged.
    const std::string before = bytes_of(file);

    OpenedLibrary opened = open_library(dir.path(), kDatabaseUrl, migration_list());

    // An ASSERT, because the lines below dereference failure. If it fails, the whole test ends
    // here and the remaining cases do not run.
    ASSERT_TRUE(opened.failure.has_value());
    EXPECT_EQ(opened.failure->problem, c.problem);
    EXPECT_EQ(opened.failure->file, file);
    EXPECT_NE(opened.failure->message.find(file.string()), std::string::npos) << opened.failure->message;
    EXPECT_NE(opened.failure->message.find(c.says), std::string::npos) << opened.failure->message;
    EXPECT_EQ(bytes_of(file), before);
    // SQLite keeps a rollback journal beside the database while it writes. One left here would
    // show that a write had been started on a file that was to be left alone.
    EXPECT_FALSE(fs::exists(dir.path() / "lumenark.db-journal"));
  }
}

TEST(OpenLibrary, LockHeldByAnotherProgramIsToldSoon) {
  TempDir dir;
  write_library_with_prompts(dir.path());
  const fs::path file = dir.path() / "lumenark.db";
  Database other = ok(Database::open(file));
  // The script leaves its transaction open on purpose: the exclusive lock lasts until the ROLLBACK
  // below, and so covers the whole call to open_library.
  ok(other.execute_script("BEGIN EXCLUSIVE; INSERT INTO tags (name) VALUES ('held')"));

  const auto started = std::chrono::steady_clock::now();
  OpenedLibrary opened = open_library(dir.path(), kDatabaseUrl, migration_list());
  const auto took = std::chrono::steady_clock::now() - started;

  ASSERT_TRUE(opened.failure.has_value());
  EXPECT_EQ(opened.failure->problem, OpenProblem::locked);
  EXPECT_NE(opened.failure->message.find("The library is busy"), std::string::npos) << opened.failure->message;
  // The wait for a lock is limited by kLockWait. The extra five seconds are slack for a slow
  // machine, so this bounds the delay without measuring it exactly.
  EXPECT_LT(took, kLockWait + std::chrono::seconds(5));
  // Ending the transaction drops the 'held' tag and frees the lock. The same call must then
  // succeed, which shows that the lock was the sole obstacle.
  ok(other.execute_script("ROLLBACK"));
  EXPECT_TRUE(open_library(dir.path(), kDatabaseUrl, migration_list()));
}

TEST(OpenLibrary, FolderThatCannotBeMade) {
  TempDir dir;
  // A regular file takes the place of a parent folder, so no folder can be created beneath it,
  // whatever the user's permissions.
  std::ofstream(dir.path() / "occupied") << "x";
  OpenedLibrary opened = open_library(dir.path() / "occupied" / "corvella", kDatabaseUrl, migration_list());
  ASSERT_TRUE(opened.failure.has_value());
  EXPECT_EQ(opened.failure->problem, OpenProblem::folder);
  // The failure comes before there is a database to speak of, so the path is empty here, unlike in
  // the damage cases.
  EXPECT_TRUE(opened.failure->file.empty());
}

TEST(OpenLibrary, HealthyLibraryOpensAndKeepsItsPrompts) {
  TempDir dir;
  write_library_with_prompts(dir.path());
  OpenedLibrary opened = open_library(dir.path(), kDatabaseUrl, migration_list());
  // The message is streamed only when the assertion fails, which is when failure holds a value; on
  // success the dereference is not evaluated.
  ASSERT_TRUE(opened) << opened.failure->message;
  Database db = ok(Database::open(opened.file));
  EXPECT_EQ(ok(db.fetch_all("SELECT COUNT(*) FROM prompts")).at(0).at(0), Value(std::int64_t{50}));
}

// With the check left to the caller, a current library opens unchecked even if damaged, while a
// due migration forces the check first. The four cases cross damage with a due migration.
TEST(OpenLibrary, ACurrentLibraryLeavesItsCheckToTheCallerAndOneToMigrateIsCheckedFirst) {
  // A copy, since the span chosen below only points at its elements; it has to outlive every call
  // that receives that span.
  std::vector<Migration> with_one_more(migration_list().begin(), migration_list().end());
  with_one_more.push_back({9999, "one more", "CREATE TABLE one_more (id INTEGER PRIMARY KEY)"});
  struct Case {
    const char* name;
    bool damage;
    bool migration_due;
    bool opens;
    bool checked;
  };
  const Case cases[] = {
      {"sound and current", false, false, true, false},
      {"damaged and current: the caller checks", true, false, true, false},
      {"sound, a migration due", false, true, true, true},
      {"damaged, a migration due: refused before any change", true, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_library_with_prompts(dir.path());
    const fs::path file = dir.path() / "lumenark.db";
    if (c.damage) overwrite_root_page(file, "prompts");
    const std::string before = bytes_of(file);
    // The explicit span gives both branches of the conditional one type. No migrations are copied
    // here.
    const std::span<const Migration> list =
        c.migration_due ? std::span<const Migration>(with_one_more) : migration_list();

    OpenedLibrary opened = open_library(dir.path(), kDatabaseUrl, list, IntegrityCheck::by_caller_unless_migrating);

    EXPECT_EQ(static_cast<bool>(opened), c.opens) << (opened.failure ? opened.failure->message : "");
    if (c.opens) EXPECT_EQ(opened.checked, c.checked);
    if (!c.opens) {
      EXPECT_EQ(opened.failure->problem, OpenProblem::damaged);
      // The check must come before the first migration step: a refused file keeps its bytes and
      // gets no backups folder.
      EXPECT_EQ(bytes_of(file), before);
      EXPECT_FALSE(fs::exists(dir.path() / "backups")) << "no backup of a damaged file before migrating";
    }
    // Opening a damaged but current library succeeds here, and must still write nothing to it.
    if (c.damage && c.opens) EXPECT_EQ(bytes_of(file), before);
  }
}

TEST(OpenLibrary, AFileWhoseSchemaCannotBeReadIsToldAtOnceWhenTheCheckIsLeftToTheCaller) {
  TempDir dir;
  // Not even the header is valid, so the problem surfaces when the schema is read, without the
  // full integrity check that this mode leaves to the caller.
  std::ofstream(dir.path() / "lumenark.db", std::ios::binary) << std::string(4096, 'n');
  OpenedLibrary opened =
      open_library(dir.path(), kDatabaseUrl, migration_list(), IntegrityCheck::by_caller_unless_migrating);
  ASSERT_TRUE(opened.failure.has_value());
  EXPECT_EQ(opened.failure->problem, OpenProblem::not_a_database);
}

// A library is data: whatever another program added to its schema is
// refused by name before the file is read further or written, whichever way
// the integrity check is run.
TEST(OpenLibrary, RefusesObjectsCorvellaDidNotCreateAndLeavesTheFileAsItWas) {
  // The sound library is built once and copied for each combination, so every run starts from the
  // same content and holds just one hostile addition.
  TempDir model;
  write_library_with_prompts(model.path());
  for (const auto& hostile : kHostileSchemas) {
    for (const IntegrityCheck check : {IntegrityCheck::before_opening, IntegrityCheck::by_caller_unless_migrating}) {
      SCOPED_TRACE(hostile.what);
      TempDir dir;
      const fs::path file = dir.path() / "lumenark.db";
      fs::copy_file(model.path() / "lumenark.db", file);
      corvella::testing::add_hostile_schema(file, hostile);
      // Recorded after the addition, so the comparison also proves that the foreign object was not
      // removed.
      const std::string before = bytes_of(file);

      OpenedLibrary opened = open_library(dir.path(), kDatabaseUrl, migration_list(), check);

      ASSERT_TRUE(opened.failure.has_value());
      EXPECT_EQ(opened.failure->problem, OpenProblem::foreign_objects);
      EXPECT_EQ(opened.failure->file, file);
      const std::string& message = opened.failure->message;
      EXPECT_NE(message.find(file.string()), std::string::npos) << message;
      EXPECT_NE(message.find("the library holds " + std::string(hostile.named) + " that Corvella did not create"),
                std::string::npos)
          << message;
      EXPECT_EQ(bytes_of(file), before);
      EXPECT_FALSE(fs::exists(dir.path() / "lumenark.db-journal"));
      // The refusal has to precede the backup step as well as any write to the library.
      EXPECT_FALSE(fs::exists(dir.path() / "backups"));
    }
  }
}

TEST(OpenLibrary, AnOlderLibraryIsJudgedByTheMigrationsItRecords) {
  TempDir dir;
  const fs::path file = dir.path() / "lumenark.db";
  {
    Database old = ok(Database::open(file));
    // Applies only the first seven migrations, so the file records an older state than the full
    // list. The inner scope closes this connection before open_library is called.
    ok(apply_migrations(old, migration_list().first(7)));
    ok(old.execute("INSERT INTO prompts (title, body) VALUES ('old', 'one')"));
  }
  OpenedLibrary opened = open_library(dir.path(), kDatabaseUrl, migration_list());
  ASSERT_TRUE(opened) << opened.failure->message;

  // At migration 7 the text index is not there yet: its triggers are foreign.
  TempDir other;
  {
    Database old = ok(Database::open(other.path() / "lumenark.db"));
    ok(apply_migrations(old, migration_list().first(7)));
    // The objects allowed are those of the migrations recorded in the file. A name that belongs to
    // a later migration does not excuse a trigger that is already there at migration 7.
    ok(old.execute_script("CREATE TRIGGER prompts_text_insert AFTER INSERT ON prompts BEGIN SELECT 1; END"));
  }
  opened = open_library(other.path(), kDatabaseUrl, migration_list());
  ASSERT_TRUE(opened.failure.has_value());
  EXPECT_EQ(opened.failure->problem, OpenProblem::foreign_objects);
  EXPECT_NE(opened.failure->message.find("a trigger \"prompts_text_insert\""), std::string::npos)
      << opened.failure->message;
}

// What SQLite adds by itself (statistics of ANALYZE, the text index's shadow
// tables as they fill, automatic indexes) is not foreign.
TEST(OpenLibrary, WhatSqliteAddsItselfIsNotForeign) {
  TempDir dir;
  write_library_with_prompts(dir.path());
  const fs::path file = dir.path() / "lumenark.db";
  {
    Database db = ok(Database::open(file));
    // ANALYZE creates the statistics tables. The insert into the column named like its table is a
    // command to the full-text index, which merges its segments; it adds no searchable row.
    ok(db.execute_script("ANALYZE; INSERT INTO prompts_text(prompts_text) VALUES ('optimize');"));
    // Makes sure the statistics table really exists, as otherwise the open below would prove
    // nothing about it.
    EXPECT_EQ(ok(db.fetch_all("SELECT COUNT(*) FROM sqlite_master WHERE name = 'sqlite_stat1'")).at(0).at(0),
              Value(std::int64_t{1}));
  }
  OpenedLibrary opened = open_library(dir.path(), kDatabaseUrl, migration_list());
  EXPECT_TRUE(opened) << opened.failure->message;
}

}  // namespace
}  // namespace corvella::store::testing
