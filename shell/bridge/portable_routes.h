// Moving the library in and out from the library window: the desktop's file
// dialog, then the export or import on the database worker.
#pragma once

#include <vector>

#include "platform/platform.h"
#include "shell/bridge/routes.h"

namespace corvella {

std::vector<Route> portable_routes(platform::Platform& platform);

}  // namespace corvella
