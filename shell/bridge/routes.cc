/*
 * Keeps the bridge's routes by name: rows are added in batches, then looked up when a call names
 * one. The keys are views of the rows' static names, so no text is copied.
 */
#include "shell/bridge/routes.h"

#include <stdexcept>

namespace corvella {

void RouteTable::add(std::vector<Route> routes) {
  for (Route& route : routes) {
    const std::string_view name = route.name;
    // emplace leaves the existing row in place on a clash. Rows added earlier, from this batch
    // too, stay in the table when this throws.
    if (!routes_.emplace(name, std::move(route)).second) {
      throw std::logic_error("the bridge route " + std::string(name) + " is declared twice");
    }
  }
}

const Route* RouteTable::find(std::string_view name) const {
  auto found = routes_.find(name);
  // The pointer goes into a map node, so it stays valid while more rows are added.
  return found == routes_.end() ? nullptr : &found->second;
}

std::vector<std::string_view> RouteTable::names() const {
  std::vector<std::string_view> names;
  names.reserve(routes_.size());
  // Walks the map, so the names come out sorted.
  for (const auto& [name, _] : routes_) names.push_back(name);
  return names;
}

Error unknown_route(std::string_view name) {
  // Pages have always been told this way about store names they got wrong.
  if (name.starts_with("store.")) return Error{"Unknown store operation: " + std::string(name)};
  return Error{"Unknown command: " + std::string(name)};
}

}  // namespace corvella
