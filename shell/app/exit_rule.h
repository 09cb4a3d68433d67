// Whether the event loop may end: only after a quit command, or for a restart.
#pragma once

namespace corvella {

enum class ExitKind { exit, restart };

bool exit_request_allowed(ExitKind kind);

}  // namespace corvella
