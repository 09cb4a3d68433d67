// GNOME's custom shortcut, for the settings window and the command line. The
// session's own settings backend: dconf on a GNOME desktop.
#include "platform/gtk/gnome_keybinding.h"
#include "platform/gtk/gtk_platform.h"

namespace corvella::platform {

Result<std::optional<DesktopKeybinding>> GtkPlatform::find_desktop_keybinding() const {
  return GnomeKeybinding().find();
}

Result<DesktopKeybinding> GtkPlatform::set_desktop_keybinding(const Shortcut& shortcut, const std::string& command) {
  return GnomeKeybinding().set(shortcut, command);
}

Status GtkPlatform::remove_desktop_keybinding() { return GnomeKeybinding().remove(); }

}  // namespace corvella::platform
