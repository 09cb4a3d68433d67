/*
 * Copies the open library into dated files with SQLite's online backup, lists and prunes those
 * files, and puts one back in the library's place. A file's name carries its time and reason:
 * write_backup composes it and parse_name reads it back, so the two must change together. A
 * restore first goes through stage_backup, which checks and migrates a copy in memory, and then
 * through restore_staged, which overwrites the library in a single copy.
 */
#include "store/portable/backups.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <set>
#include <system_error>
#include <thread>

#include "store/connection_guard.h"
#include "store/migrations.h"
#include "store/migrator.h"
#include "store/schema_audit.h"
#include "store/portable/timestamps.h"

namespace corvella::store::portable {
namespace {

using namespace std::chrono;

// How long a backup waits for another connection's write to finish.
constexpr milliseconds kBackupLockWait{5000};
constexpr milliseconds kBackupLockPoll{20};

struct CloseConnection {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, CloseConnection>;

struct Parsed {
  std::string created_at;
  std::string reason;
  int sequence = 1;
  std::filesystem::file_time_type written;  // orders backups named within the same second
};

// corvella-YYYYMMDD-HHMMSS-<reason>[-N].db; reasons hold no digits, so "-N" is never part of one.
std::optional<Parsed> parse_name(const std::string& name) {
  // The whole name must match, so write_backup's ".partial" files are never listed. A reason ends
  // in a letter, which leaves a trailing number to the last group: "before-restore-2" gives reason
  // "before-restore" and sequence 2. Six digits at most keep that number within std::stoi's range.
  static const std::regex kName(R"(corvella-(\d{4})(\d{2})(\d{2})-(\d{2})(\d{2})(\d{2})-([a-z](?:[a-z-]*[a-z])?)(?:-(\d{1,6}))?\.db)");
  std::smatch match;
  if (!std::regex_match(name, match, kName)) return std::nullopt;
  Parsed parsed;
  parsed.created_at = match[1].str() + "-" + match[2].str() + "-" + match[3].str() + " " + match[4].str() + ":" +
                      match[5].str() + ":" + match[6].str();
  if (!parse_store_time(parsed.created_at)) return std::nullopt;
  parsed.reason = match[7].str();
  if (match[8].matched) parsed.sequence = std::stoi(match[8].str());
  return parsed;
}

// Admits only what parse_name can read back. With a digit or an outer hyphen in its reason, a
// backup would be skipped by list_backups or listed under another reason.
bool valid_reason(std::string_view reason) {
  if (reason.empty() || reason.front() == '-' || reason.back() == '-') return false;
  return std::ranges::all_of(reason, [](char c) { return (c >= 'a' && c <= 'z') || c == '-'; });
}

std::string connection_error(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

// Copies one connection's main database into another's, whole, waiting out
// other connections' locks for a while.
Status copy_database(sqlite3* from, sqlite3* to) {
  sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
  if (!backup) return Error{connection_error(to)};
  const auto deadline = steady_clock::now() + kBackupLockWait;
  int rc = SQLITE_OK;
  for (;;) {
    // -1 copies all remaining pages in one call, so no other write falls between two steps. Busy
    // and locked are the only results worth another try; with a 20 ms pause and a 5000 ms limit
    // that means about 250 tries at most.
    rc = sqlite3_backup_step(backup, -1);
    if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
    if (steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(kBackupLockPoll);
  }
  // Needed on every way out of the loop: it frees the backup and rolls back a destination left
  // half written. The outcome is judged from the last step's code, kept in rc.
  sqlite3_backup_finish(backup);
  if (rc == SQLITE_DONE) return {};
  if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
    return Error{"the library stayed busy (another program is writing to it); try again in a moment"};
  }
  return Error{sqlite3_errstr(rc) + std::string(": ") + connection_error(to)};
}

// Returns the query's first column as text, one entry per row, NULL as an empty string. Integers
// come back in decimal, which lets check_backup compare versions as strings. If a step fails, the
// rows read so far are dropped, not passed off as the full answer.
Result<std::vector<std::string>> column(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) return Error{connection_error(db)};
  std::vector<std::string> values;
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(statement, 0);
    values.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
  }
  sqlite3_finalize(statement);
  if (rc != SQLITE_DONE) return Error{connection_error(db)};
  return values;
}

// The file is a sound Corvella database whose migrations this version knows.
Status check_backup(sqlite3* db, const std::string& name) {
  // A sound database answers with the single row "ok"; otherwise the rows describe problems, five
  // at most. SQLite opens files lazily, so one that is no database may fail only here.
  Result<std::vector<std::string>> findings = column(db, "PRAGMA integrity_check(5)");
  if (!findings) return Error{name + " cannot be restored: it is not a readable SQLite database (" + findings.error().message + ")"};
  if (findings->size() != 1 || findings->front() != "ok") {
    return Error{name + " cannot be restored: it is damaged (" + findings->front() + "); choose another backup"};
  }
  Result<std::vector<std::string>> tables = column(
      db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name IN ('_corvella_migrations', 'prompts')");
  if (!tables) return Error{name + " cannot be restored: " + tables.error().message};
  if (tables->size() != 2) return Error{name + " cannot be restored: it is not a Corvella library"};
  Result<std::vector<std::string>> failed = column(db, "SELECT version FROM _corvella_migrations WHERE NOT success");
  if (!failed) return Error{name + " cannot be restored: " + failed.error().message};
  if (!failed->empty()) {
    return Error{name + " cannot be restored: it was copied while migration " + failed->front() + " had failed"};
  }
  Result<std::vector<std::string>> versions = column(db, "SELECT version FROM _corvella_migrations");
  if (!versions) return Error{name + " cannot be restored: " + versions.error().message};
  // Only a version missing from this set is refused. If 1 to 5 are known, a backup recording 1 to
  // 3 passes and apply_migrations adds the rest later, while one recording 6 stops here.
  std::set<std::string> known;
  for (const Migration& migration : migration_list()) known.insert(std::to_string(migration.version));
  for (const std::string& version : *versions) {
    if (!known.contains(version)) {
      return Error{name + " cannot be restored: it was made by a newer version of Corvella (migration " + version +
                   "); restore it with that version"};
    }
  }
  return {};
}

// The copy itself, under a new dated name; no older copy is touched.
Result<std::filesystem::path> write_backup(Database& db, const std::filesystem::path& folder, std::string_view reason) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return Error{"cannot create the backup folder " + folder.string() + ": " + error.message()};

  const std::string stamp = store_time(system_clock::now());  // "YYYY-MM-DD HH:MM:SS"
  std::string base = "corvella-" + stamp.substr(0, 4) + stamp.substr(5, 2) + stamp.substr(8, 2) + "-" +
                     stamp.substr(11, 2) + stamp.substr(14, 2) + stamp.substr(17, 2) + "-" + std::string(reason);
  std::filesystem::path file = folder / (base + ".db");
  // Two backups for the same reason can fall in one second. The first has the plain name, the next
  // "-2", then "-3", which is why parse_name takes a missing number as 1.
  for (int n = 2; std::filesystem::exists(file, error); ++n) file = folder / (base + "-" + std::to_string(n) + ".db");

  // Written under another name and renamed when whole, so a list never shows half a copy.
  std::filesystem::path partial = file;
  partial += ".partial";
  std::filesystem::remove(partial, error);
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(partial.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  Connection copy(raw);
  // Closes the connection before deleting its file. The reason arrives as a string of its own, so
  // it outlives the connection it was read from.
  const auto fail = [&](const std::string& why) {
    copy.reset();
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    return Error{"cannot back up the library to " + file.string() + ": " + why};
  };
  if (rc != SQLITE_OK) return fail(connection_error(raw));
  if (Status guarded = guard_connection(copy.get(), false); !guarded) return fail(guarded.error().message);
  if (Status copied = copy_database(db.handle(), copy.get()); !copied) return fail(copied.error().message);
  // sqlite3_close returns SQLITE_BUSY while a statement or backup still uses the connection, where
  // sqlite3_close_v2 would report success and close later. The file has to be really closed before
  // it gets its final name.
  if (sqlite3_close(copy.release()) != SQLITE_OK) return fail("the copy could not be closed");
  std::filesystem::rename(partial, file, error);
  if (error) return fail(error.message());
  return file;
}

// Deletes the oldest backups of the reason beyond `keep`; `newest` counts as
// the newest even if a clock set back dates it before older ones.
Status prune_backups(const std::filesystem::path& folder, std::string_view reason, int keep,
                     const std::filesystem::path& newest) {
  Result<std::vector<BackupInfo>> backups = list_backups(folder);
  if (!backups) return backups.error();
  // Starts at 1 to count `newest`, which the loop passes over. With keep = 3 the next two of this
  // reason make it 2 and 3 and stay; the one after makes it 4 and is deleted. The order of the
  // tests matters: other reasons and `newest` must drop out before ++kept runs.
  int kept = 1;
  std::error_code error;
  for (const BackupInfo& backup : *backups) {
    if (backup.reason != reason || backup.file == newest || ++kept <= keep) continue;
    std::filesystem::remove(backup.file, error);
    if (error) return Error{"the old backup " + backup.file.string() + " could not be deleted: " + error.message()};
  }
  return {};
}

}  // namespace

std::filesystem::path backup_folder_of(const std::filesystem::path& database_file) {
  return database_file.parent_path() / "backups";
}

// Old copies are deleted only once the new one is whole. An error may therefore mean that the
// backup exists and only the pruning failed; the message then names the new file.
Result<std::filesystem::path> make_backup(Database& db, const std::filesystem::path& folder, std::string_view reason,
                                          int keep) {
  if (!valid_reason(reason)) {
    return Error{"a backup's reason must be lower-case letters and \"-\", not \"" + std::string(reason) + "\""};
  }
  if (keep < 1) return Error{"a backup must keep at least one copy, not " + std::to_string(keep)};
  Result<std::filesystem::path> file = write_backup(db, folder, reason);
  if (!file) return file.error();
  if (Status pruned = prune_backups(folder, reason, keep, *file); !pruned) {
    return Error{"the backup " + file->string() + " was made, but " + pruned.error().message};
  }
  return file;
}

Result<std::vector<BackupInfo>> list_backups(const std::filesystem::path& folder) {
  std::vector<std::pair<Parsed, BackupInfo>> found;
  std::error_code error;
  if (!std::filesystem::exists(folder, error)) return std::vector<BackupInfo>{};
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return Error{"cannot list the backups in " + folder.string() + ": " + error.message()};
  for (const auto& entry : entries) {
    std::error_code entry_error;
    if (!entry.is_regular_file(entry_error)) continue;
    std::optional<Parsed> parsed = parse_name(entry.path().filename().string());
    if (!parsed) continue;
    const std::uintmax_t bytes = entry.file_size(entry_error);
    if (entry_error) continue;  // deleted while listing
    parsed->written = entry.last_write_time(entry_error);
    BackupInfo info{entry.path(), parsed->created_at, static_cast<std::int64_t>(bytes), parsed->reason};
    found.emplace_back(std::move(*parsed), std::move(info));
  }
  // Stamps of fixed width sort as text in time order. Within one second the write time goes before
  // the number, since write_backup takes the first free name: once the plain name is deleted, a
  // newer copy can get it while an older one is still "-2".
  std::ranges::sort(found, [](const auto& a, const auto& b) {
    if (a.first.created_at != b.first.created_at) return a.first.created_at > b.first.created_at;
    if (a.first.written != b.first.written) return a.first.written > b.first.written;
    return a.first.sequence > b.first.sequence;
  });
  std::vector<BackupInfo> backups;
  backups.reserve(found.size());
  for (auto& [parsed, info] : found) backups.push_back(std::move(info));
  return backups;
}

// The order counts: the file is checked through a read-only connection, copied to memory, searched
// for foreign objects and only then migrated. The library takes no part, so a failure at any step
// leaves it alone.
Result<StagedBackup> stage_backup(const std::filesystem::path& backup) {
  const std::string name = backup.string();
  std::error_code error;
  if (!std::filesystem::is_regular_file(backup, error)) return Error{name + " cannot be restored: there is no such file"};

  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(backup.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  Connection source(raw);
  if (rc != SQLITE_OK) return Error{name + " cannot be restored: " + connection_error(raw)};
  if (Status guarded = guard_connection(source.get(), false); !guarded) {
    return Error{name + " cannot be restored: " + guarded.error().message};
  }
  if (Status sound = check_backup(source.get(), name); !sound) return sound.error();

  // Staged in memory and migrated there, so the library changes only once, to a current schema.
  Result<Database> staging = Database::open_in_memory();
  if (!staging) return Error{"cannot restore " + name + ": " + staging.error().message};
  if (Status copied = copy_database(source.get(), staging->handle()); !copied) {
    return Error{"cannot restore " + name + ": " + copied.error().message};
  }
  source.reset();
  // Before the migrations run anything on it.
  Result<std::vector<SchemaObject>> foreign = foreign_schema_objects(*staging, migration_list());
  if (!foreign) return Error{name + " cannot be restored: " + foreign.error().message};
  if (!foreign->empty()) return Error{name + " cannot be restored: " + foreign_objects_message("it", *foreign)};
  if (Status migrated = apply_migrations(*staging, migration_list()); !migrated) {
    return Error{"cannot restore " + name + ": " + migrated.error().message};
  }
  return StagedBackup{backup, std::move(*staging)};
}

Result<Restored> restore_staged(StagedBackup& staged, Database& db, SafetyBackup safety) {
  const std::string name = staged.file.string();
  // Asked before anything is written: SQLite cannot overwrite a database while its own connection
  // has a transaction open on it, and a safety copy would be made for nothing.
  if (!db.in_autocommit()) return Error{"cannot restore while another change to the library is in progress"};

  Restored restored;
  const std::filesystem::path folder = db.file().empty() ? std::filesystem::path() : backup_folder_of(db.file());
  if (safety == SafetyBackup::make && !folder.empty()) {
    // Not make_backup, which would prune older copies before it is known whether the restore
    // succeeds.
    Result<std::filesystem::path> copy = write_backup(db, folder, kRestoreBackup);
    if (!copy) return Error{"the library was not restored, since it could not be backed up first: " + copy.error().message};
    restored.safety_backup = *copy;
  }
  if (Status copied = copy_database(staged.content.handle(), db.handle()); !copied) {
    // The library is as it was: its copy would only push an older one out.
    std::string leftover;
    std::error_code removal;
    // remove also returns false when the file is already gone; only with `removal` set is there a
    // copy left to mention.
    if (restored.safety_backup && !std::filesystem::remove(*restored.safety_backup, removal) && removal) {
      leftover = " (its copy " + restored.safety_backup->string() + " could not be removed: " + removal.message() + ")";
    }
    return Error{"cannot restore " + name + ": " + copied.error().message + leftover};
  }
  if (restored.safety_backup) {
    // The library has been replaced by now, so a failed deletion is passed on as a warning; an
    // error would read as if nothing had been restored.
    if (Status pruned = prune_backups(folder, kRestoreBackup, kRestoreBackupsKept, *restored.safety_backup); !pruned) {
      restored.warning = pruned.error().message;
    }
  }
  return restored;
}

Result<Restored> restore_backup(const std::filesystem::path& backup, Database& db, SafetyBackup safety) {
  Result<StagedBackup> staged = stage_backup(backup);
  if (!staged) return staged.error();
  return restore_staged(*staged, db, safety);
}

// The list is newest first, so the first daily entry settles it. Made 23 hours 59 minutes before
// `now` it gives false, at exactly 24 hours true. One dated after `now`, as when the clock was set
// back, has a negative age and gives false.
bool daily_backup_due(const std::filesystem::path& folder, system_clock::time_point now) {
  Result<std::vector<BackupInfo>> backups = list_backups(folder);
  // Unreadable: due, so that the backup itself reports what is wrong.
  if (!backups) return true;
  for (const BackupInfo& backup : *backups) {
    if (backup.reason != kDailyBackup) continue;
    const std::optional<system_clock::time_point> made = parse_store_time(backup.created_at);
    return !made || now - *made >= hours{24};
  }
  return true;
}

}  // namespace corvella::store::portable
