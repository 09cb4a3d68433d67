// Copies of the database made with SQLite's online backup, and their restore.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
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

// Copies the database into folder/corvella-YYYYMMDD-HHMMSS-<reason>.db (UTC;
// "-2" and up before ".db" when that name is taken), creating the folder.
// The copy appears whole or not at all. Then deletes the oldest backups of the
// same reason beyond `keep`. A reason is lower-case letters, digits and "-"
// (not at either end); keep is at least 1.
Result<std::filesystem::path> make_backup(Database& db, const std::filesystem::path& folder, std::string_view reason,
                                          int keep = 7);

// The backups in the folder, newest first; none when the folder is missing.
Result<std::vector<BackupInfo>> list_backups(const std::filesystem::path& folder);

// Replaces the open database's content with the backup's, in one step, after
// checking that the file is a Corvella database that passes SQLite's
// integrity check and was written by a version that this one can migrate; a
// backup made before a migration is brought up to date. Unless the database
// is in memory, it is first backed up itself (kRestoreBackup) into
// backup_folder_of(its file), so a restore can be undone.
Status restore_backup(const std::filesystem::path& backup, Database& db);

// True when the newest kDailyBackup in the folder was made 24 hours or more
// before `now`, or there is none.
bool daily_backup_due(const std::filesystem::path& folder, std::chrono::system_clock::time_point now);

}  // namespace corvella::store::portable
