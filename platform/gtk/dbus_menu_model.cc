/*
 * Builds the menu once from the tray items and then answers lookups by id. Both vectors grow in
 * step, so one id indexes the entry and its tray item alike, and the root has to be pushed first
 * to land at index 0.
 */
#include "platform/gtk/dbus_menu_model.h"

#include <algorithm>

namespace corvella::platform {

std::string dbus_menu_label(const std::string& text) {
  std::string label;
  label.reserve(text.size());
  for (char c : text) {
    label += c;
    if (c == '_') label += '_';
  }
  return label;
}

DBusMenuModel::DBusMenuModel(const std::vector<TrayMenuItem>& items) {
  DBusMenuEntry root{kRootId, {{"children-display", std::string("submenu")}}, {}};
  entries_.push_back(std::move(root));
  item_ids_.emplace_back();
  for (const auto& item : items) {
    // The id is the index the entry is about to take: with only the root stored, the first item
    // gets 1.
    const auto id = static_cast<std::int32_t>(entries_.size());
    DBusMenuEntry entry{id, {}, {}};
    if (item.id.empty()) {
      entry.properties = {{"type", std::string("separator")}, {"visible", true}};
    } else {
      entry.properties = {{"label", dbus_menu_label(item.text)}, {"enabled", true}, {"visible", true}};
    }
    // Reached through entries_ afresh for each item, since the push_back below may move the root
    // in memory.
    entries_[kRootId].children.push_back(id);
    entries_.push_back(std::move(entry));
    item_ids_.push_back(item.id);
  }
}

const DBusMenuEntry* DBusMenuModel::find(std::int32_t id) const {
  if (id < 0 || static_cast<std::size_t>(id) >= entries_.size()) return nullptr;
  return &entries_[static_cast<std::size_t>(id)];
}

std::optional<std::string> DBusMenuModel::item_id(std::int32_t id) const {
  // The root is turned away here; a separator passes and is caught by its empty item id below.
  if (id <= kRootId || static_cast<std::size_t>(id) >= item_ids_.size()) return std::nullopt;
  const std::string& item = item_ids_[static_cast<std::size_t>(id)];
  if (item.empty()) return std::nullopt;
  return item;
}

std::vector<DBusMenuProperty> DBusMenuModel::properties(const DBusMenuEntry& entry,
                                                        const std::vector<std::string>& names) {
  if (names.empty()) return entry.properties;
  std::vector<DBusMenuProperty> chosen;
  for (const auto& property : entry.properties) {
    if (std::find(names.begin(), names.end(), property.first) != names.end()) chosen.push_back(property);
  }
  return chosen;
}

}  // namespace corvella::platform
