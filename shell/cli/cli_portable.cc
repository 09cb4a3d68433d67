#include "shell/cli/cli_portable.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include <nlohmann/json.hpp>

#include "shell/cli/cli_lookup.h"
#include "shell/cli/cli_output.h"
#include "store/portable/portable.h"

namespace corvella::cli {

namespace portable = store::portable;

namespace {

bool names_json(const std::filesystem::path& target) {
  std::string extension = target.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".json";
}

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
  if (error == std::errc{} && end == choice.data() + choice.size()) {
    if (number < 1 || number > backups.size()) {
      return Error{"there is no backup " + choice + " (" + std::to_string(backups.size()) +
                   " are listed by `corvella restore-backup`)"};
    }
    return backups[number - 1].file;
  }
  std::error_code exists_error;
  if (!std::filesystem::is_regular_file(choice, exists_error)) return Error{"there is no backup file " + choice};
  return std::filesystem::path(choice);
}

}  // namespace

int run_export(Session& session, const ExportCommand& command) {
  portable::Scope scope;
  if (command.collection) {
    auto found = find_collection(session.store, *command.collection);
    if (!found) return session.fail(found.error().message);
    scope.collection_id = *found;
  }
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
  for (const portable::ImportSkip& skip : report->skipped) {
    session.err << "corvella: skipped " << skip.file << ": " << skip.reason << "\n";
  }
  return report->skipped.empty() ? 0 : kFailureStatus;
}

int run_restore_backup(Session& session, const RestoreBackupCommand& command) {
  auto backups = portable::list_backups(session.backups);
  if (!backups) return session.fail(backups.error().message);
  if (!command.choice) {
    if (command.json) {
      nlohmann::json list = nlohmann::json::array();
      for (const auto& backup : *backups) {
        list.push_back({{"file", backup.file.string()}, {"created_at", backup.created_at}, {"bytes", backup.bytes}});
      }
      session.out << json_text(list) << "\n";
      return 0;
    }
    if (backups->empty()) {
      session.out << "No backups yet in " << session.backups.string() << "\n";
      return 0;
    }
    for (std::size_t i = 0; i < backups->size(); ++i) {
      const auto& backup = (*backups)[i];
      session.out << (i + 1) << "  " << backup.created_at << "  " << size_text(backup.bytes) << "  "
                  << backup.file.filename().string() << "\n";
    }
    session.out << "Run `corvella restore-backup NUMBER` to replace the library with one.\n";
    return 0;
  }
  auto chosen = chosen_backup(*backups, *command.choice);
  if (!chosen) return session.fail(chosen.error().message);
  // The library as it is now stays one command away.
  auto kept = portable::make_backup(session.database, session.backups, "before-restore");
  if (!kept) return session.fail("nothing was restored: the library could not be backed up first: " + kept.error().message);
  if (auto restored = portable::restore_backup(*chosen, session.database); !restored) {
    return session.fail("nothing was restored: " + restored.error().message);
  }
  session.out << "Restored the library from " << chosen->string() << "\nThe library as it was is kept as "
              << kept->string() << "\n";
  return 0;
}

}  // namespace corvella::cli
