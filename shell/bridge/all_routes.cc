/*
 * Gathers the route lists of the bridge's areas into one table; the store and updater lists take
 * nothing from the services, while the others act on objects the services refer to.
 */
#include "shell/bridge/all_routes.h"

#include "shell/bridge/placeholder_routes.h"
#include "shell/bridge/portable_routes.h"
#include "shell/bridge/store_routes.h"
#include "shell/bridge/updater_routes.h"
#include "shell/bridge/window_routes.h"

namespace corvella {

RouteTable make_route_table(const AppServices& services) {
  RouteTable table;
  table.add(store_routes());
  table.add(window_routes(services.platform));
  table.add(updater_routes());
  table.add(app_routes(services));
  table.add(placeholder_routes(services.placeholders));
  table.add(portable_routes(services.platform));
  return table;
}

}  // namespace corvella
