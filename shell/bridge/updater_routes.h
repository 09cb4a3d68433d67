// The `updater.*` and `process.restart` routes, handed to the updater.
#pragma once

#include <vector>

#include "shell/bridge/routes.h"

namespace corvella {

std::vector<Route> updater_routes();

}  // namespace corvella
