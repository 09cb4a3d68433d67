/*
 * Grants restarts outright, but plain exits only once FORCE_QUIT is set.
 */
#include "shell/app/exit_rule.h"

#include "shell/app/force_quit.h"

namespace corvella {

bool exit_request_allowed(ExitKind kind) {
  return kind == ExitKind::restart || force_quit_requested();
}

}  // namespace corvella
