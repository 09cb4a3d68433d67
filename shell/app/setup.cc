#include "shell/app/setup.h"

#include "shell/app/app_config.h"
#include "shell/app/diagnostics.h"
#include "shell/app/windows.h"
#include "shell/tray/menus.h"
#include "shell/tray/tray_image.h"

namespace corvella {

namespace {

// Material for each window (failures ignored), the popover level for the two
// floating ones, and only the library window shown and focused.
void prepare_windows(platform::Platform& platform, bool hidden) {
  for (const auto& definition : window_table()) {
    if (!platform.has_window(definition.label)) continue;
    (void)platform.apply_window_material(definition.label, definition.corner_radius);
    if (definition.label == kMainWindow && !hidden) {
      (void)platform.show_window(definition.label);
      (void)platform.focus_window(definition.label);
    }
    if (definition.role == platform::WindowRole::floating) {
      (void)platform.configure_popover_window(definition.label);
    }
  }
}

}  // namespace

Status run_setup(platform::Platform& platform, ShortcutControl& shortcut, const SetupHandlers& handlers,
                 bool hidden) {
  // X11 has no permission prompt; the question is asked once, as a check.
  if (!platform.synthetic_input_available()) {
    const std::string input = platform.synthetic_input_name();
    log_warning((input == "XTEST" ? std::string("This X server has no XTEST extension")
                                  : "Corvella cannot reach " + input) +
                ": Corvella cannot post paste keystrokes, so choosing a prompt in the panel only copies it to the "
                "clipboard.");
  }
  // Hidden, the app is where closing the library leaves it: out of the taskbar.
  (void)platform.set_activation_policy(hidden ? platform::ActivationPolicy::accessory
                                              : platform::ActivationPolicy::regular);
  prepare_windows(platform, hidden);
  if (auto grabbed = shortcut.start(handlers.on_shortcut); !grabbed) {
    log_warning(grabbed.error().message + ". Choose another shortcut in Settings.");
  }
  if (auto menu = platform.install_accelerators(app_accelerators(), handlers.on_app_menu); !menu) return menu;
  platform::TrayIconSpec tray;
  tray.id = std::string(config::kBundleIdentifier);
  tray.width = kTrayImageWidth;
  tray.height = kTrayImageHeight;
  tray.rgba = tray_image_rgba();
  tray.title = std::string(config::kProductName);
  tray.tooltip = shortcut.tray_tooltip(config::kProductName);
  tray.menu = tray_menu();
  tray.on_menu_item = handlers.on_tray_menu;
  tray.on_event = handlers.on_tray_event;
  tray.on_shown = handlers.on_tray_shown;
  if (auto created = platform.create_tray_icon(std::move(tray)); !created) return created;
  // Without its shortcut the panel is out of reach: say so where it is fixed.
  // Shown, the library maps once its page has loaded and would cover the
  // settings: the application brings them forward when the library has the focus.
  if (!shortcut.grabbed() && hidden) bring_forward(platform, kSettingsWindow);
  return {};
}

}  // namespace corvella
