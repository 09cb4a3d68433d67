// Runs a command on the library: opens the database in the configuration
// folder (creating or migrating it as a start would) and runs the command
// while the app may be writing to the same file.
#pragma once

#include "common/environment.h"
#include "platform/platform.h"
#include "shell/cli/cli_command.h"
#include "shell/cli/cli_session.h"

namespace corvella::cli {

// The command on an open library, within session.patience of session.began.
int run_command(Session& session, const Command& command);

// The command on the user's library, with the terminal's streams.
int run_command_line(const Command& command, platform::Platform& platform, const Environment& env);

}  // namespace corvella::cli
