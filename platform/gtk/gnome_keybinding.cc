/*
 * Keeps one custom shortcut in GSettings as two parts: an entry at a fixed path, and that path in
 * the list of custom shortcuts. Looking up, setting and removing each check the schemas first and
 * then open both parts just for that call, so no settings object outlives it. The order of writes
 * matters: an entry is filled before it is listed and unlisted before it is cleared.
 */
#include "platform/gtk/gnome_keybinding.h"

#include <cctype>
#include <memory>
#include <vector>

namespace corvella::platform {

namespace {

constexpr const char* kListKey = "custom-keybindings";

struct SettingsUnref {
  void operator()(GSettings* settings) const { g_object_unref(settings); }
};
using SettingsPtr = std::unique_ptr<GSettings, SettingsUnref>;

// Looks the schema up itself because GLib's plain constructor aborts the process when one is
// missing; here the result is null. A null path suits a schema with a fixed path, while a
// relocatable one needs its path given. The caller owns the result.
GSettings* open(const char* schema_id, const char* path, GSettingsBackend* backend) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, schema_id, TRUE) : nullptr;
  if (!schema) return nullptr;
  GSettings* settings = g_settings_new_full(schema, backend, path);
  g_settings_schema_unref(schema);
  return settings;
}

std::vector<std::string> listed(GSettings* media_keys) {
  std::vector<std::string> paths;
  gchar** list = g_settings_get_strv(media_keys, kListKey);
  for (gchar** it = list; it && *it; ++it) paths.emplace_back(*it);
  g_strfreev(list);
  return paths;
}

void write_list(GSettings* media_keys, const std::vector<std::string>& paths) {
  // Back to the default rather than an explicit empty list: nothing of ours is left behind.
  if (paths.empty()) {
    g_settings_reset(media_keys, kListKey);
    return;
  }
  // Holds only pointers into paths, which has to outlive the call, and ends with the null that
  // marks the end of the array for GLib.
  std::vector<const gchar*> values;
  for (const auto& path : paths) values.push_back(path.c_str());
  values.push_back(nullptr);
  g_settings_set_strv(media_keys, kListKey, values.data());
}

std::string text(GSettings* settings, const char* key) {
  gchar* value = g_settings_get_string(settings, key);
  std::string result = value ? value : "";
  g_free(value);
  return result;
}

}  // namespace

// The modifiers come in a fixed order and the key in lower case: control, shift and 'K' give
// "<Control><Shift>k".
std::string gnome_accelerator(const Shortcut& shortcut) {
  std::string accelerator;
  if (shortcut.super) accelerator += "<Super>";
  if (shortcut.control) accelerator += "<Control>";
  if (shortcut.alt) accelerator += "<Alt>";
  if (shortcut.shift) accelerator += "<Shift>";
  accelerator += static_cast<char>(std::tolower(static_cast<unsigned char>(shortcut.key)));
  return accelerator;
}

GnomeKeybinding::GnomeKeybinding(GSettingsBackend* backend) : backend_(backend) {}

// Has to succeed before open() is used: the methods below take its result without a null check.
Status GnomeKeybinding::check_schemas() const {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  for (const char* id : {kGnomeMediaKeysSchema, kGnomeCustomKeybindingSchema}) {
    GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, id, TRUE) : nullptr;
    if (!schema) {
      return Error{std::string("GNOME's keyboard settings are not installed here (no GSettings schema ") + id +
                   "): this is not a GNOME desktop, so set the shortcut in the desktop's own keyboard settings"};
    }
    g_settings_schema_unref(schema);
  }
  return {};
}

Result<std::optional<DesktopKeybinding>> GnomeKeybinding::find() const {
  if (auto checked = check_schemas(); !checked) return checked.error();
  SettingsPtr media_keys(open(kGnomeMediaKeysSchema, nullptr, backend_));
  SettingsPtr entry(open(kGnomeCustomKeybindingSchema, kGnomeKeybindingPath, backend_));
  const auto paths = listed(media_keys.get());
  bool ours = false;
  for (const auto& path : paths) ours = ours || path == kGnomeKeybindingPath;
  std::string binding = text(entry.get(), "binding");
  // Keys left at our path without a listing count as not set up, and so does a listed entry with
  // an empty binding.
  if (!ours || binding.empty()) return std::optional<DesktopKeybinding>();
  return std::optional<DesktopKeybinding>(DesktopKeybinding{binding, text(entry.get(), "command"), kGnomeKeybindingPath});
}

Result<DesktopKeybinding> GnomeKeybinding::set(const Shortcut& shortcut, const std::string& command) const {
  if (auto checked = check_schemas(); !checked) return checked.error();
  SettingsPtr media_keys(open(kGnomeMediaKeysSchema, nullptr, backend_));
  SettingsPtr entry(open(kGnomeCustomKeybindingSchema, kGnomeKeybindingPath, backend_));
  const std::string accelerator = gnome_accelerator(shortcut);
  // The entry is whole before it is listed: the settings daemon reads it as soon as it is.
  g_settings_set_string(entry.get(), "name", kGnomeKeybindingName);
  g_settings_set_string(entry.get(), "command", command.c_str());
  g_settings_set_string(entry.get(), "binding", accelerator.c_str());
  // Our path is filtered out and then added once at the end, so repeated calls do not pile up
  // copies: a, ours, b becomes a, b, ours.
  std::vector<std::string> paths;
  for (auto& path : listed(media_keys.get())) {
    if (path != kGnomeKeybindingPath) paths.push_back(std::move(path));
  }
  paths.emplace_back(kGnomeKeybindingPath);
  write_list(media_keys.get(), paths);
  // GSettings writes go out asynchronously; this waits for them, so that a process that exits
  // right afterwards does not lose them.
  g_settings_sync();
  return DesktopKeybinding{accelerator, command, kGnomeKeybindingPath};
}

Status GnomeKeybinding::remove() const {
  if (auto checked = check_schemas(); !checked) return checked.error();
  SettingsPtr media_keys(open(kGnomeMediaKeysSchema, nullptr, backend_));
  SettingsPtr entry(open(kGnomeCustomKeybindingSchema, kGnomeKeybindingPath, backend_));
  // Unlisted first, so the daemon never sees a listed entry without its key.
  std::vector<std::string> paths = listed(media_keys.get());
  // Takes out every copy of our path. If no other entry is left, write_list resets the key instead
  // of storing an empty list.
  std::erase(paths, std::string(kGnomeKeybindingPath));
  write_list(media_keys.get(), paths);
  // A reset drops the stored value, so each key falls back to its default rather than holding an
  // empty string.
  for (const char* key : {"name", "command", "binding"}) g_settings_reset(entry.get(), key);
  g_settings_sync();
  return {};
}

}  // namespace corvella::platform
