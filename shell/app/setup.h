// The set-up procedure, run once the event loop is ready and the windows exist.
#pragma once

#include <functional>
#include <string>

#include "common/result.h"
#include "platform/platform.h"
#include "shell/panel/shortcut_control.h"

namespace corvella {

// The handlers set-up installs on the desktop's entry points.
struct SetupHandlers {
  std::function<void(platform::KeyState)> on_shortcut;
  std::function<void(const std::string& id)> on_app_menu;
  std::function<void(const std::string& id)> on_tray_menu;
  std::function<void(const platform::TrayEvent&)> on_tray_event;
  std::function<void(bool shown)> on_tray_shown;
};

// Window steps never fail the set-up; the menu and the tray icon can, and
// the first failure ends it (start-up then exits 101). A shortcut that
// cannot be grabbed does not: the tray's tooltip and the settings window
// say which key is taken, and the user picks another (started hidden, the
// settings window is shown here; otherwise once the library has the focus).
// A hidden start (the login item's --hidden) shows no window: the tray, the
// shortcut and the panel work as always.
[[nodiscard]] Status run_setup(platform::Platform& platform, ShortcutControl& shortcut, const SetupHandlers& handlers,
                               bool hidden = false);

}  // namespace corvella
