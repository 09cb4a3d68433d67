// The tray menu as a DBusMenu tree (com.canonical.dbusmenu): a root, id 0,
// holding one entry per item, numbered from 1 in order. No D-Bus types here,
// so the tree is checked without a bus.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/platform.h"

namespace corvella::platform {

// A property value as DBusMenu sends it (a string or a boolean).
using DBusMenuValue = std::variant<std::string, bool>;
using DBusMenuProperty = std::pair<std::string, DBusMenuValue>;

struct DBusMenuEntry {
  std::int32_t id = 0;
  std::vector<DBusMenuProperty> properties;
  std::vector<std::int32_t> children;  // ids, in order
};

class DBusMenuModel {
 public:
  explicit DBusMenuModel(const std::vector<TrayMenuItem>& items);

  // The layout never changes while the application runs.
  static constexpr std::uint32_t kRevision = 1;
  static constexpr std::int32_t kRootId = 0;

  // Null for an id the menu does not have.
  const DBusMenuEntry* find(std::int32_t id) const;
  // The tray item behind an entry; nothing for the root, a separator or an
  // unknown id.
  std::optional<std::string> item_id(std::int32_t id) const;
  // The entry's properties named in names, in the entry's order; all of them
  // when names is empty.
  static std::vector<DBusMenuProperty> properties(const DBusMenuEntry& entry, const std::vector<std::string>& names);

 private:
  std::vector<DBusMenuEntry> entries_;  // index == id
  std::vector<std::string> item_ids_;   // index == id; empty for the root and separators
};

// DBusMenu marks a mnemonic with an underscore; a literal one is doubled.
std::string dbus_menu_label(const std::string& text);

}  // namespace corvella::platform
