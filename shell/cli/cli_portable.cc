/*
 * Runs the commands that move whole libraries: export, import and restore from a backup. Export
 * and import work on the session's open database and mostly report what the portable functions
 * return. A restore takes only folders and streams, so it can also run where the library cannot be
 * opened; it stages the chosen backup, opens or replaces the library in the folder, and then
 * restores into it. That order matters: until the backup has been staged, the library is not
 * touched.
 */
#include "shell/cli/cli_portable.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <optional>
#include <ostream>

#include <nlohmann/json.hpp>

#include "shell/app/app_config.h"
#include "shell/app/startup_problem.h"
#include "shell/cli/terminal_text.h"
#include "shell/cli/cli_lookup.h"
#include "shell/cli/cli_output.h"
#include "shell/cli/cli_run.h"
#include "store/migrations.h"
#include "store/portable/portable.h"
#include "store/sql_service.h"

namespace corvella::cli {

namespace portable = store::portable;

namespace {

// Ignores case and looks at the last extension only: "Library.JSON" is JSON, "library.json.bak" is
// not. The lambda takes an unsigned char because tolower is undefined for negative values.
bool names_json(const std::filesystem::path& target) {
  std::string extension = target.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".json";
}

// Adding half a unit before the division rounds to the nearest whole one: 1536 bytes give 2048 /
// 1024, "2 KB", while 1535 give "1 KB".
std::string size_text(std::int64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  if (bytes < 1024 * 1024) return std::to_string((bytes + 512) / 1024) + " KB";
  return std::to_string((bytes + 512 * 1024) / (1024 * 1024)) + " MB";
}

// A number from the list (1 is the newest) or a file.
Result<std::filesystem::path> chosen_backup(const std::vector<portable::BackupInfo>& backups,
                                            const std::string& choice) {
  std::size_t number = 0;
  const auto [end, error] = std::from_chars(choice.data(), choice.data() + choice.size(), number);
  // Text that is entirely a number is a list position even if a file has that name; such a file
  // can be given as "./3". Text like "12a", or a number too large for size_t, is tried as a file
  // instead.
  if (error == std::errc{} && end == choice.data() + choice.size()) {
    if (number < 1 || number > backups.size()) {
      return Error{"there is no backup " + choice + " (" + std::to_string(backups.size()) +
                   " are listed by `corvella restore-backup`)"};
    }
    // The list counts from 1, the vector from 0; the check above keeps the subtraction from
    // wrapping.
    return backups[number - 1].file;
  }
  std::error_code exists_error;
  // The error_code overload does not throw on a file system error; a path that cannot be examined
  // is reported as no backup file.
  if (!std::filesystem::is_regular_file(choice, exists_error)) return Error{"there is no backup file " + choice};
  return std::filesystem::path(choice);
}

void print_backups(const std::vector<portable::BackupInfo>& backups, const std::filesystem::path& folder, bool json,
                   std::ostream& out) {
  if (json) {
    // Starts as an explicit array so that no backups print as [] rather than null.
    nlohmann::json list = nlohmann::json::array();
    for (const auto& backup : backups) {
      list.push_back({{"file", backup.file.string()}, {"created_at", backup.created_at}, {"bytes", backup.bytes}});
    }
    out << json_text(list) << "\n";
    return;
  }
  if (backups.empty()) {
    out << "No backups yet in " << folder.string() << "\n";
    return;
  }
  for (std::size_t i = 0; i < backups.size(); ++i) {
    const auto& backup = backups[i];
    // The number shown is the one chosen_backup accepts, so both must use the same order of
    // backups.
    out << (i + 1) << "  " << backup.created_at << "  " << size_text(backup.bytes) << "  "
        << backup.file.filename().string() << "\n";
  }
  out << "Run `corvella restore-backup NUMBER` to replace the library with one.\n";
}

// The library a restore goes into.
struct RestoreTarget {
  // The open database into which the staged backup is restored.
  store::Database database;
  bool existed = false;                       // there was a library file before
  std::optional<std::filesystem::path> aside;  // where the one that could not be used went
};

std::string kept_aside_note(const std::optional<std::filesystem::path>& aside) {
  // Added to messages so that the person learns where the library went, even when a later step
  // fails. Empty when nothing was moved.
  return aside ? " (the library that could not be used is kept as " + aside->string() + ")" : "";
}

// The library in the folder, made when missing. One whose content is the
// problem (damage, not a database, objects Corvella did not create) is kept
// beside, as the damage dialog's "Start a New Library" keeps it, and a new
// one takes its place; any other failure (a lock, a full disk) touches nothing.
Result<RestoreTarget> open_target(const std::filesystem::path& folder) {
  auto name = store::database_file_name(config::kDatabaseUrl);
  if (!name) return name.error();
  std::error_code ignored;
  // Must be asked before open_library, which makes a missing library and would leave the answer
  // true every time.
  const bool existed = std::filesystem::exists(folder / *name, ignored);
  store::OpenedLibrary opened = store::open_library(folder, config::kDatabaseUrl, store::migration_list());
  std::optional<std::filesystem::path> aside;
  // Needs all three: a failure, one caused by the content, and a known file to move.
  if (opened.failure && store::content_is_the_problem(opened.failure->problem) && !opened.failure->file.empty()) {
    auto moved = set_library_aside(opened.failure->file, std::chrono::system_clock::now());
    if (!moved) {
      return Error{opened.failure->message + "; the library could not be set aside either: " + moved.error().message};
    }
    aside = *moved;
    // Tried only once more. The unusable file is out of the way, so this call can make a new
    // library in its place.
    opened = store::open_library(folder, config::kDatabaseUrl, store::migration_list());
  }
  // Reached by a first failure that moved nothing as well as by a failed second attempt; the note
  // appears only for the latter.
  if (opened.failure) return Error{opened.failure->message + kept_aside_note(aside)};
  auto database = store::Database::open(opened.file);
  if (!database) return Error{database.error().message + kept_aside_note(aside)};
  // The deadline is a point in time, so the patience counts from here and does not start afresh
  // for each statement.
  database->wait_for_locks_until(std::chrono::steady_clock::now() + kLockPatience);
  return RestoreTarget{std::move(*database), existed, aside};
}

}  // namespace

int run_export(Session& session, const ExportCommand& command) {
  portable::Scope scope;
  scope.versions = command.history;
  if (command.collection) {
    auto found = find_collection(session.store, *command.collection);
    // An unknown or ambiguous collection name ends the export before anything is written.
    if (!found) return session.fail(found.error().message);
    scope.collection_id = *found;
  }
  // An explicit format beats the file name: with `--format json`, "prompts.txt" is written as
  // JSON. Only by_name looks at the extension.
  const bool json = command.format == ExportFormat::json ||
                    (command.format == ExportFormat::by_name && names_json(command.target));
  if (json) {
    auto count = portable::export_json_file(session.database, scope, command.target);
    if (!count) return session.fail("the export failed: " + count.error().message);
    session.out << "Exported " << *count << (*count == 1 ? " prompt" : " prompts") << " to " << command.target.string()
                << "\n";
    return 0;
  }
  auto written = portable::export_markdown(session.database, scope, command.target);
  if (!written) return session.fail("the export failed: " + written.error().message);
  session.out << "Exported " << *written << (*written == 1 ? " prompt" : " prompts") << " as Markdown files to "
              << command.target.string() << "\n";
  return 0;
}

int run_import(Session& session, const ImportCommand& command) {
  auto report = portable::import_paths(session.database, command.paths);
  if (!report) return session.fail("nothing was imported: " + report.error().message);
  if (command.json) {
    session.out << json_text(portable::to_json(*report)) << "\n";
  } else {
    session.out << "Added " << report->added << ", matched " << report->matched << " already in the library, skipped "
                << report->skipped.size() << "\n";
  }
  // Skipped files go to the error stream in both modes, so the JSON on the output stream stays
  // parseable.
  for (const portable::ImportSkip& skip : report->skipped) {
    // The reason quotes the file's own titles, which may hold terminal controls.
    session.err << "corvella: skipped " << terminal_text(skip.file, TextShape::one_line) << ": "
                << terminal_text(skip.reason, TextShape::one_line) << "\n";
  }
  // One skipped file is enough for the failure status, even though the other prompts were added.
  return report->skipped.empty() ? 0 : kFailureStatus;
}

int run_restore_backup(Session& session, const RestoreBackupCommand& command) {
  // The library's folder is taken from the open database's file; the other overload then opens the
  // library there itself.
  return run_restore_backup(session.database.file().parent_path(), session.backups, command, session.out, session.err);
}

int run_restore_backup(const std::filesystem::path& folder, const std::filesystem::path& backups,
                       const RestoreBackupCommand& command, std::ostream& out, std::ostream& err) {
  const auto fail = [&err](const std::string& message) {
    err << "corvella: " << message << "\n";
    return kFailureStatus;
  };
  auto listed = portable::list_backups(backups);
  if (!listed) return fail(listed.error().message);
  // Without a choice this only lists, and the library is not opened here.
  if (!command.choice) {
    print_backups(*listed, backups, command.json, out);
    return 0;
  }
  auto chosen = chosen_backup(*listed, *command.choice);
  // A wrong number or a missing file ends the command while the library is still untouched.
  if (!chosen) return fail(chosen.error().message);
  // Every check of the backup comes before the library is copied, set aside or changed.
  auto staged = portable::stage_backup(*chosen);
  if (!staged) return fail("nothing was restored: " + staged.error().message);

  // From here on the library may be created or set aside, so later messages mention where the old
  // one went.
  auto target = open_target(folder);
  if (!target) return fail("nothing was restored: " + target.error().message);
  // A library just made, or one set aside whole, needs no copy of its own.
  const auto safety = target->existed && !target->aside ? portable::SafetyBackup::make : portable::SafetyBackup::skip;
  auto restored = portable::restore_staged(*staged, target->database, safety);
  // The library may already have been moved when this step fails, hence the note.
  if (!restored) return fail("nothing was restored: " + restored.error().message + kept_aside_note(target->aside));
  out << "Restored the library from " << chosen->string() << "\n";
  if (restored->safety_backup) out << "The library as it was is kept as " << restored->safety_backup->string() << "\n";
  if (target->aside) out << "The library that could not be used is kept as " << target->aside->string() << "\n";
  // A warning comes with a restore that succeeded, so it goes to the error stream and the status
  // stays 0.
  if (!restored->warning.empty()) err << "corvella: " << restored->warning << "\n";
  return 0;
}

}  // namespace corvella::cli
