// The `window.*` and `clipboard.*` routes: a page acts on its own window and
// on the clipboard, on the main thread.
#pragma once

#include <vector>

#include "platform/platform.h"
#include "shell/bridge/routes.h"

namespace corvella {

std::vector<Route> window_routes(platform::Platform& platform);

}  // namespace corvella
