// The application menu (as accelerators on every window), the tray menu and
// the global shortcut: their items and what each does.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace corvella {

inline constexpr std::string_view kCloseWindowItem = "close-window";
inline constexpr std::string_view kAppQuitItem = "app-quit";
inline constexpr std::string_view kTrayOpenItem = "tray-open";
inline constexpr std::string_view kTraySettingsItem = "tray-settings";
inline constexpr std::string_view kTrayQuitItem = "tray-quit";

// Ctrl+Q "Close Window", Ctrl+Shift+Q "Quit Corvella".
std::vector<platform::Accelerator> app_accelerators();
// "Open Corvella", "Settings...", a separator, "Quit".
std::vector<platform::TrayMenuItem> tray_menu();

// Starts quitting with this exit status: the pages store their edits first,
// then FORCE_QUIT is set and the loop asked to end.
using RequestQuit = std::function<void(int status)>;

// Regular policy, the window shown and focused, the popover hidden.
void bring_forward(platform::Platform& platform, std::string_view label);

void handle_app_menu(platform::Platform& platform, const std::string& id, const RequestQuit& request_quit);
void handle_tray_menu(platform::Platform& platform, const std::string& id, const RequestQuit& request_quit);
// Only the press toggles the panel.
void handle_shortcut(platform::KeyState state, const std::function<void()>& toggle);

}  // namespace corvella
