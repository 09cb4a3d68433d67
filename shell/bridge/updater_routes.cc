/*
 * Declares the page's calls to check for an update, install it and restart, each handed straight
 * to the UpdaterBridge. None takes arguments, so the release to install is the one the bridge
 * remembers from its last check.
 */
#include "shell/bridge/updater_routes.h"

#include <utility>

#include "shell/bridge/updater_bridge.h"

namespace corvella {

std::vector<Route> updater_routes() {
  return {
      route<Executor::updater>("updater.check", no_arguments,
                               [](NoArguments, UpdaterBridge& updater, const std::string&, Reply reply) {
                                 // The window's label is left unnamed, since a check sends no
                                 // progress events.
                                 updater.check(std::move(reply));
                               }),
      route<Executor::updater>("updater.download_and_install", no_arguments,
                               [](NoArguments, UpdaterBridge& updater, const std::string& label, Reply reply) {
                                 // The label decides which page receives the progress events.
                                 updater.download_and_install(label, std::move(reply));
                               }),
      // Answered before the loop ends, so the page is not left waiting.
      route<Executor::updater>("process.restart", no_arguments,
                               [](NoArguments, UpdaterBridge& updater, const std::string&, const Reply& reply) {
                                 reply(nlohmann::json(nullptr));
                                 updater.restart();
                               }),
  };
}

}  // namespace corvella
