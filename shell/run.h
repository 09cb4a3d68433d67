// The process entry's one call: build the application and run it.
#pragma once

#include "platform/platform.h"
#include "shell/environment.h"

namespace corvella {

// Builds and runs Corvella on the desktop. Never reads the command line.
int run();

// The same on a given platform and environment (tests use the headless one).
int run_application(platform::Platform& platform, const Environment& env);

}  // namespace corvella
