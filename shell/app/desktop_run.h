// The pieces of run() that tie the shell to the real desktop backend and the
// embedded pages; shared by the executable and its desktop probes.
#pragma once

#include "platform/desktop.h"
#include "shell/app/environment.h"

namespace corvella {

// Web storage under the data folder, cache under the cache folder, pages
// from the executable.
platform::DesktopOptions desktop_options(const Environment& env);

}  // namespace corvella
