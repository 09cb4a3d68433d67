// The commands that move the library in and out: export, import and
// restore-backup.
#pragma once

#include <filesystem>
#include <iosfwd>

#include "shell/cli/cli_command.h"
#include "shell/cli/cli_session.h"

namespace corvella::cli {

int run_export(Session& session, const ExportCommand& command);
int run_import(Session& session, const ImportCommand& command);
int run_restore_backup(Session& session, const RestoreBackupCommand& command);

// restore-backup for the library in `folder` (the configuration folder),
// with its backups in `backups`. Needs no sound library: it lists without
// opening one, and restores into a missing one or, after setting a damaged
// one aside as start-up's "Start a New Library" does, into a new one. The
// backup is checked before anything is copied, moved or changed. One safety
// copy per restore, of a library that opened; one set aside is its own copy.
int run_restore_backup(const std::filesystem::path& folder, const std::filesystem::path& backups,
                       const RestoreBackupCommand& command, std::ostream& out, std::ostream& err);

}  // namespace corvella::cli
