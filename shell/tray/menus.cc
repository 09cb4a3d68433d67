/*
 * Defines the accelerators and tray entries and carries out the one that was chosen. The item ids
 * link the two halves: the platform gets them in the lists, and the handlers compare the id they
 * receive with the same constants. Quitting is left to the request_quit callback, while windows
 * are shown and hidden here directly.
 */
#include "shell/tray/menus.h"

#include "shell/app/windows.h"

namespace corvella {

namespace {

// Exit status of both quit commands.
constexpr int kQuitStatus = 0;

// A window that does not exist is skipped, and a failed hide is ignored, so callers can go through
// several windows in a row.
void hide_if_present(platform::Platform& platform, std::string_view label) {
  if (platform.has_window(label)) (void)platform.hide_window(label);
}


}  // namespace

void bring_forward(platform::Platform& platform, std::string_view label) {
  (void)platform.set_activation_policy(platform::ActivationPolicy::regular);
  if (platform.has_window(label)) {
    (void)platform.show_window(label);
    (void)platform.focus_window(label);
  }
  hide_if_present(platform, kPopoverWindow);
}


std::vector<platform::Accelerator> app_accelerators() {
  // Both use Ctrl and 'q'; only the shift flag separates closing the windows from quitting.
  return {{.id = std::string(kCloseWindowItem), .control = true, .shift = false, .key = 'q'},
          {.id = std::string(kAppQuitItem), .control = true, .shift = true, .key = 'q'}};
}

std::vector<platform::TrayMenuItem> tray_menu() {
  return {{std::string(kTrayOpenItem), "Open Corvella"},
          {std::string(kTraySettingsItem), "Settings..."},
          {"", ""},
          {std::string(kTrayQuitItem), "Quit"}};
}

void handle_app_menu(platform::Platform& platform, const std::string& id, const RequestQuit& request_quit) {
  if (id == kAppQuitItem) {
    request_quit(kQuitStatus);
    return;
  }
  // An id that matches neither item changes nothing.
  if (id != kCloseWindowItem) return;
  // The quick-search panel is left as it is.
  hide_if_present(platform, kMainWindow);
  hide_if_present(platform, kSettingsWindow);
  hide_if_present(platform, kPopoverWindow);
  (void)platform.set_activation_policy(platform::ActivationPolicy::accessory);
}

void handle_tray_menu(platform::Platform& platform, const std::string& id, const RequestQuit& request_quit) {
  if (id == kTrayOpenItem) {
    bring_forward(platform, kMainWindow);
  } else if (id == kTraySettingsItem) {
    bring_forward(platform, kSettingsWindow);
  } else if (id == kTrayQuitItem) {
    request_quit(kQuitStatus);
  }
}

// A full keystroke reports a press and a release; acting on both would open the panel and close it
// again.
void handle_shortcut(platform::KeyState state, const std::function<void()>& toggle) {
  if (state == platform::KeyState::pressed) toggle();
}

}  // namespace corvella
