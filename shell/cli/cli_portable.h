// The commands that move the library in and out: export, import and
// restore-backup.
#pragma once

#include "shell/cli/cli_command.h"
#include "shell/cli/cli_session.h"

namespace corvella::cli {

int run_export(Session& session, const ExportCommand& command);
int run_import(Session& session, const ImportCommand& command);
int run_restore_backup(Session& session, const RestoreBackupCommand& command);

}  // namespace corvella::cli
