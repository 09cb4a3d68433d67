/*
 * Keeps the services in a vector, so the order of add() calls is the order of initialisation and
 * of names().
 */
#include "shell/app/service_registry.h"

namespace corvella {

void ServiceRegistry::add(std::string name, Initialiser initialise) {
  entries_.push_back({std::move(name), std::move(initialise)});
}

Status ServiceRegistry::initialise_all() {
  for (auto& entry : entries_) {
    // An empty initialiser counts as success, and names() still lists the service.
    if (!entry.initialise) continue;
    if (auto status = entry.initialise(); !status) {
      return Error{entry.name + " service: " + status.error().message};
    }
  }
  return {};
}

std::vector<std::string> ServiceRegistry::names() const {
  std::vector<std::string> result;
  result.reserve(entries_.size());
  for (const auto& entry : entries_) result.push_back(entry.name);
  return result;
}

}  // namespace corvella
