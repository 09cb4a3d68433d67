// Copies of the database made with SQLite's online backup, and their restore.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "store/database.h"

namespace corvella::store::portable {

// The reasons start-up and the daily timer back up for.
inline constexpr std::string_view kMigrationBackup = "migration";
inline constexpr std::string_view kDailyBackup = "daily";
inline constexpr std::string_view kRestoreBackup = "before-restore";

// Where a database's backups go: "backups" beside the database file.
std::filesystem::path backup_folder_of(const std::filesystem::path& database_file);

struct BackupInfo {
  std::filesystem::path file;
  std::string created_at;  // "YYYY-MM-DD HH:MM:SS", UTC, from the file's name
  std::int64_t bytes = 0;
  std::string reason;      // as given to make_backup
};

// How many kRestoreBackup copies are kept.
inline constexpr int kRestoreBackupsKept = 7;

// Copies the database into folder/corvella-YYYYMMDD-HHMMSS-<reason>.db (UTC;
// "-2" and up before ".db" when that name is taken), creating the folder.
// The copy appears whole or not at all. Then deletes the oldest backups of the
// same reason beyond `keep`. A reason is lower-case letters, digits and "-"
// (not at either end); keep is at least 1.
Result<std::filesystem::path> make_backup(Database& db, const std::filesystem::path& folder, std::string_view reason,
                                          int keep = 7);

// The backups in the folder, newest first; none when the folder is missing.
Result<std::vector<BackupInfo>> list_backups(const std::filesystem::path& folder);

// A backup that passed every check, brought up to date in memory: what a
// restore puts in the library's place.
struct StagedBackup {
  std::filesystem::path file;  // the backup it was read from
  Database content;            // a copy of it in memory, migrated
};

// Reads the backup and checks it before anything else happens: it must be a
// Corvella library that passes SQLite's integrity check, holds no object
// Corvella did not create (schema_audit.h), and was written by a version this
// one can migrate. Fails naming the file and the reason. Reads the file only.
Result<StagedBackup> stage_backup(const std::filesystem::path& backup);

// Whether a restore first copies the library it replaces.
enum class SafetyBackup { make, skip };

struct Restored {
  // The library as it was, kept as a kRestoreBackup in backup_folder_of(its file).
  std::optional<std::filesystem::path> safety_backup;
  // What went wrong after the library was restored (an old copy that could
  // not be deleted); empty when nothing did.
  std::string warning;
};

// Replaces the open database's content with the staged one, in one step
// (a kill leaves either). With SafetyBackup::make and a database on disk, the
// library is first copied (kRestoreBackup). Older copies beyond
// kRestoreBackupsKept are deleted only once the restore has succeeded, and the
// new copy when it fails, so failed attempts never push a copy out.
Result<Restored> restore_staged(StagedBackup& staged, Database& db, SafetyBackup safety);

// stage_backup, then restore_staged: a file that fails a check changes
// nothing and leaves no copy behind.
Result<Restored> restore_backup(const std::filesystem::path& backup, Database& db,
                                SafetyBackup safety = SafetyBackup::make);

// True when the newest kDailyBackup in the folder was made 24 hours or more
// before `now`, or there is none.
bool daily_backup_due(const std::filesystem::path& folder, std::chrono::system_clock::time_point now);

}  // namespace corvella::store::portable
