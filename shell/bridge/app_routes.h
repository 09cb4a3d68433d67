// The application's own commands, as pages call them; all on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/serial_worker.h"
#include "platform/platform.h"
#include "shell/app/autostart.h"
#include "shell/app/quit_flush.h"
#include "shell/bridge/events.h"
#include "shell/bridge/placeholder_filler.h"
#include "shell/bridge/routes.h"
#include "shell/panel/clipboard_restore.h"
#include "shell/panel/clipboard_settings.h"
#include "shell/panel/paste_keys_settings.h"
#include "shell/panel/shortcut_control.h"
#include "shell/tray/popover.h"
#include "shell/tray/tray_presence.h"

namespace corvella {

// What the commands act on; everything outlives the routes.
struct AppServices {
  platform::Platform& platform;
  Events& events;
  const Autostart& autostart;
  PopoverControl& popover;
  const PasteKeySettings& paste_keys;
  ShortcutControl& shortcut;
  QuitFlush& quit_flush;
  SerialWorker& paste_worker;
  PlaceholderFiller& placeholders;
  std::shared_ptr<ClipboardRestore> clipboard_restore;
  const ClipboardSettings& clipboard_settings;
  TrayPresence& tray;
  // What the tray's menu items do (tray_menu()), for the library's own menu where no tray shows the icon.
  std::function<void(const std::string& id)> tray_menu_item;
};

std::vector<Route> app_routes(const AppServices& services);

}  // namespace corvella
