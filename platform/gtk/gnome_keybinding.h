// GNOME's own custom keyboard shortcut for the panel, kept in GSettings
// (org.gnome.settings-daemon.plugins.media-keys): one entry at a path of our
// own, listed in custom-keybindings beside the user's other entries, which
// are never touched. GIO only, so it also works where no display is open.
#pragma once

#include <gio/gio.h>

#include <optional>
#include <string>

#include "common/result.h"
#include "platform/platform.h"

namespace corvella::platform {

inline constexpr const char* kGnomeMediaKeysSchema = "org.gnome.settings-daemon.plugins.media-keys";
inline constexpr const char* kGnomeCustomKeybindingSchema = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
inline constexpr const char* kGnomeKeybindingPath = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/corvella/";
inline constexpr const char* kGnomeKeybindingName = "Corvella quick search";

// The combination in GNOME's accelerator words: "<Super><Alt>p".
std::string gnome_accelerator(const Shortcut& shortcut);

class GnomeKeybinding {
 public:
  // backend: where the settings are kept; null for the session's own (dconf,
  // or whatever GSETTINGS_BACKEND names).
  explicit GnomeKeybinding(GSettingsBackend* backend = nullptr);

  // Our entry, when it is set up (listed, with a binding); nothing when it is
  // not. An error when GNOME's schemas are not installed.
  [[nodiscard]] Result<std::optional<DesktopKeybinding>> find() const;
  // Writes our entry (name, command, binding) and lists it once; an entry
  // set up before is changed in place.
  [[nodiscard]] Result<DesktopKeybinding> set(const Shortcut& shortcut, const std::string& command) const;
  // Unlists our entry and clears its keys; the others stay as they are.
  [[nodiscard]] Status remove() const;

 private:
  // Both schemas, or why not.
  [[nodiscard]] Status check_schemas() const;
  GSettingsBackend* backend_;
};

}  // namespace corvella::platform
