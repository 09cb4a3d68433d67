// Every route the bridge answers, in one table.
#pragma once

#include "shell/bridge/app_routes.h"
#include "shell/bridge/routes.h"

namespace corvella {

RouteTable make_route_table(const AppServices& services);

}  // namespace corvella
