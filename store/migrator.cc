/*
 * Brings a database's schema up to a list of migrations, and tells whether any of them are still
 * to be applied. apply_migrations creates the bookkeeping table, refuses a database with failed or
 * unknown records, makes a backup if a step is missing, then walks the list by version: recorded
 * steps have their digests compared, the others are run. Each step commits together with its
 * record, so a failure leaves earlier steps in place and a later call goes on from there.
 * migrations_pending only reads.
 */
#include "store/migrator.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "store/checksum.h"
#include "store/portable/backups.h"

namespace corvella::store {
namespace {

constexpr std::string_view kCreateTable =
    "CREATE TABLE IF NOT EXISTS _corvella_migrations (\n"
    "    version BIGINT PRIMARY KEY,\n"
    "    description TEXT NOT NULL,\n"
    "    installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,\n"
    "    success BOOLEAN NOT NULL,\n"
    "    checksum BLOB NOT NULL,\n"
    "    execution_time BIGINT NOT NULL\n"
    ")";
// MIN over no rows still gives one row, holding NULL, so the reader can take the first value
// without checking for a row.
constexpr std::string_view kLowestFailed = "SELECT MIN(version) FROM _corvella_migrations WHERE NOT success";
constexpr std::string_view kRecorded = "SELECT version, checksum FROM _corvella_migrations ORDER BY version";
// The time of -1 stands until kRecordTime replaces it after the commit.
constexpr std::string_view kRecord =
    "INSERT INTO _corvella_migrations (version, description, success, checksum, execution_time) "
    "VALUES (?, ?, TRUE, ?, -1)";
constexpr std::string_view kHasTable =
    "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = '_corvella_migrations'";
constexpr std::string_view kApplied = "SELECT version FROM _corvella_migrations WHERE success";
constexpr std::string_view kRecordTime = "UPDATE _corvella_migrations SET execution_time = ? WHERE version = ?";

// Tables of the library itself: a database with none is new and has nothing to back up.
constexpr std::string_view kLibraryTables =
    "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND substr(name, 1, 7) <> 'sqlite_' "
    "AND name <> '_corvella_migrations'";

constexpr std::string_view kStartOver =
    "restore a backup of the database, or move the file aside to start with an empty library";

std::string name_of(const Migration& migration) {
  return "migration " + std::to_string(migration.version) + " (" + std::string(migration.description) + ")";
}

// Leaves the database as it was before BEGIN; SQLite has already rolled back
// after some errors.
void roll_back(Database& database) {
  // ROLLBACK is itself an error outside a transaction, hence the test. Its result is dropped
  // because the caller reports the error that led here.
  if (!database.in_autocommit()) (void)database.execute_script("ROLLBACK");
}

// Runs one migration in its own transaction, so the caller must not have one open: BEGIN does not
// nest. `checksum` has to be the digest of migration.sql, since later starts compare the text with
// what is recorded here.
Status apply(Database& database, const Migration& migration, const Sha384& checksum) {
  const auto started = std::chrono::steady_clock::now();
  const auto failed = [&](const Error& error) {
    roll_back(database);
    return Error{name_of(migration) + " failed: " + error.message +
                 "; it was rolled back and will be tried again at the next start"};
  };
  if (Status begun = database.execute_script("BEGIN"); !begun) return failed(begun.error());
  {
    // The block ends the budget's scope with the migration's own script, before the record and
    // COMMIT are run.
    const StatementLimitScope budget(database, {kMigrationBudget, std::nullopt});
    if (Status ran = database.execute_script(migration.sql); !ran) return failed(ran.error());
  }
  const Param record[] = {migration.version, migration.description, std::span<const std::uint8_t>(checksum)};
  // Written before COMMIT so that the schema change and its record stand or fall together. Apart,
  // a crash between them could leave a step applied but unrecorded, and the next start would run
  // it again.
  if (auto recorded = database.execute(kRecord, record); !recorded) return failed(recorded.error());
  if (Status committed = database.execute_script("COMMIT"); !committed) return failed(committed.error());

  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started);
  // The time includes the commit, so it can only be written afterwards, outside the transaction. A
  // failure here stops the run but undoes nothing: the record keeps -1, and the next start treats
  // the step as applied.
  if (auto timed = database.execute(kRecordTime, {std::int64_t{elapsed.count()}, migration.version}); !timed) {
    return Error{name_of(migration) + " was applied but its time could not be recorded: " + timed.error().message};
  }
  return {};
}

// A copy of an existing library before its schema changes, kept beside it;
// without one no migration runs. A new or in-memory database has nothing to keep.
Status back_up_before_migrating(Database& database) {
  if (database.file().empty()) return {};
  auto tables = database.fetch_all(kLibraryTables);
  if (!tables) return Error{"cannot read the database's tables: " + tables.error().message};
  // The bookkeeping table is left out of this count because apply_migrations has already created
  // it by now, even in a new database.
  if (std::get<std::int64_t>(tables->front().front()) == 0) return {};
  auto made = portable::make_backup(database, portable::backup_folder_of(database.file()), portable::kMigrationBackup);
  if (!made) {
    return Error{made.error().message + "; no migration was applied, so that the library is not changed without a "
                 "backup: free disk space or make the folder writable, then start Corvella again"};
  }
  return {};
}

// Whether the list has a version that `recorded` (a set or map of versions) lacks.
template <typename Versions>
bool any_missing(std::span<const Migration> list, const Versions& recorded) {
  return std::ranges::any_of(list, [&recorded](const Migration& m) { return !recorded.contains(m.version); });
}

}  // namespace

// The checks for failed and unknown records come before the backup and the first step, so a
// database refused by them has had at most the empty bookkeeping table added.
Status apply_migrations(Database& database, std::span<const Migration> list) {
  if (Status created = database.execute_script(kCreateTable); !created) {
    return Error{"cannot create the migration table: " + created.error().message};
  }

  auto lowest_failed = database.fetch_all(kLowestFailed);
  if (!lowest_failed) return Error{"cannot read the migration table: " + lowest_failed.error().message};
  // With no failed record the value is NULL, get_if gives a null pointer and the run goes on.
  if (const auto* version = std::get_if<std::int64_t>(&lowest_failed->front().front())) {
    return Error{"migration " + std::to_string(*version) +
                 " is recorded as failed, so the database is only partly migrated; " + std::string(kStartOver)};
  }

  std::map<std::int64_t, Blob> recorded;
  Status read =
      database.query(kRecorded, {}, [&recorded](const Row& row) { recorded.emplace(row.integer(0), row.blob(1)); });
  if (!read) return Error{"cannot read the migration table: " + read.error().message};

  // Pointers into the caller's list are sorted, so the list may come in any order and is itself
  // left as it is.
  std::vector<const Migration*> ordered;
  for (const Migration& migration : list) ordered.push_back(&migration);
  std::ranges::sort(ordered, {}, &Migration::version);

  // A database that records version 12 is refused by a list ending at 11, before any step runs on
  // a schema the list does not describe.
  for (const auto& [version, checksum] : recorded) {
    const bool known = std::ranges::any_of(ordered, [v = version](const Migration* m) { return m->version == v; });
    if (!known) {
      return Error{"the database records migration " + std::to_string(version) +
                   ", which this version of Corvella does not know; it was probably written by a newer "
                   "version: use that version, or " +
                   std::string(kStartOver)};
    }
  }

  // One backup covers all the missing steps, and a database that is up to date gets none.
  if (any_missing(list, recorded)) {
    if (Status backed_up = back_up_before_migrating(database); !backed_up) return backed_up;
  }

  for (const Migration* migration : ordered) {
    Result<Sha384> checksum = sha384(migration->sql);
    if (!checksum) return checksum.error();
    const auto found = recorded.find(migration->version);
    if (found == recorded.end()) {
      // A gap is filled too: with 1 and 3 recorded and a list of 1 to 3, step 2 is run now. The
      // first failure ends the walk, so no later step runs on a schema that lacks an earlier one.
      if (Status applied = apply(database, *migration, *checksum); !applied) return applied;
      continue;
    }
    // The lengths are compared as well, so a stored digest that is cut short counts as a mismatch.
    if (!std::ranges::equal(found->second, *checksum)) {
      return Error{name_of(*migration) +
                   " was applied from a different text than this version of Corvella has (checksum "
                   "mismatch); " +
                   std::string(kStartOver)};
    }
  }
  return {};
}

// Compares versions only. Changed texts and versions unknown to the list do not show here;
// apply_migrations reports those.
Result<bool> migrations_pending(Database& database, std::span<const Migration> list) {
  auto has_table = database.fetch_all(kHasTable);
  if (!has_table) return Error{"cannot read the database's tables: " + has_table.error().message};
  // Without the table nothing has been recorded, so whatever the list holds is pending. The table
  // is looked up, not created, which keeps this call free of writes.
  if (std::get<std::int64_t>(has_table->front().front()) == 0) return !list.empty();
  // Only successful records are read, so a step recorded as failed counts as pending, although
  // apply_migrations will then refuse the database.
  std::set<std::int64_t> applied;
  Status read = database.query(kApplied, {}, [&applied](const Row& row) { applied.insert(row.integer(0)); });
  if (!read) return Error{"cannot read the migration table: " + read.error().message};
  return any_missing(list, applied);
}

}  // namespace corvella::store
