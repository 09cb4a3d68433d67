// The pieces of run() that tie the shell to the real desktop backend and the
// embedded pages; shared by the executable and its desktop probes.
#pragma once

#include "platform/desktop.h"
#include "common/environment.h"

namespace corvella {

// Web storage and cache in the application's folders under the user's data
// and cache folders, pages from the executable.
platform::DesktopOptions desktop_options(const Environment& env);

}  // namespace corvella
