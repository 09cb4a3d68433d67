// The process entry's one call: build the application and run it.
#pragma once

#include "platform/platform.h"
#include "common/environment.h"
#include "shell/app/start_options.h"

#include <string>
#include <vector>

namespace corvella {

// Builds and runs Corvella on the desktop with the command line's arguments
// (after the program name).
int run(const std::vector<std::string>& arguments);

// The same on a given platform and environment (tests use the headless one).
int run_application(platform::Platform& platform, const Environment& env, const StartOptions& options = {});

}  // namespace corvella
