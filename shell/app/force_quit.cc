#include "shell/app/force_quit.h"

namespace corvella {

std::atomic<bool> FORCE_QUIT{false};  // NOLINT

}  // namespace corvella
