// The panel's shortcut kept by the desktop's own keyboard settings (GNOME's
// custom shortcut running `corvella --toggle-panel`): set up from Settings or
// the command line, followed when the user picks another key.
#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "common/environment.h"
#include "common/result.h"
#include "platform/platform.h"

namespace corvella {

// The command the desktop runs: this program with --toggle-panel; a profile
// of its own (XDG_CONFIG_HOME) is named so the key reaches that instance.
std::string toggle_panel_command(const std::filesystem::path& executable, const Environment& env);

// A GNOME session (XDG_CURRENT_DESKTOP names GNOME, as on Ubuntu's "ubuntu:GNOME").
bool gnome_session(const Environment& env);

[[nodiscard]] Result<platform::DesktopKeybinding> set_up_desktop_shortcut(platform::Platform& platform,
                                                                          const Environment& env,
                                                                          const platform::Shortcut& shortcut);

// The key changed in Corvella: a desktop shortcut set up before follows it.
// Nothing set up, or no such settings: nothing to do.
[[nodiscard]] Status follow_desktop_shortcut(platform::Platform& platform, const Environment& env,
                                             const platform::Shortcut& shortcut);

// For the settings window: {"gnome": bool, "binding": null | "<Super><Alt>p",
// "place": null | settings path, "command": null | text, "problem": null | text}.
nlohmann::json describe_desktop_shortcut(const platform::Platform& platform, const Environment& env);

}  // namespace corvella
