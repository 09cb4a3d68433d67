// The commands on a prompt's earlier versions: history, show --version and
// restore-version.
#pragma once

#include "shell/cli/cli_command.h"
#include "shell/cli/cli_session.h"

namespace corvella::cli {

int run_history(Session& session, const HistoryCommand& command);
int run_show_version(Session& session, const ShowCommand& command);
int run_restore_version(Session& session, const RestoreVersionCommand& command);

}  // namespace corvella::cli
