// The commands on single prompts and lists: list, show, add, copy.
#pragma once

#include "shell/cli/cli_command.h"
#include "shell/cli/cli_session.h"

namespace corvella::cli {

int run_list(Session& session, const ListCommand& command);
int run_show(Session& session, const ShowCommand& command);
int run_add(Session& session, const AddCommand& command);
int run_copy(Session& session, const CopyCommand& command);

}  // namespace corvella::cli
