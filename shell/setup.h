// The set-up procedure, run once the event loop is ready and the windows exist.
#pragma once

#include "common/result.h"
#include "platform/platform.h"

namespace corvella {

// Window steps never fail the set-up; a failure here ends start-up (101).
[[nodiscard]] Status run_setup(platform::Platform& platform);

}  // namespace corvella
