// The user's global shortcut for the quick-search panel. Kept in
// "shortcut.json" in the configuration folder:
//   {"toggle_panel": "super+alt+p"}
// A missing file is the default, Super+Alt+P.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/platform.h"

namespace corvella {

inline constexpr std::string_view kShortcutFile = "shortcut.json";

// The file's form: modifiers in the order super, ctrl, alt, shift, then the
// key, joined by '+', lower case ("super+alt+p").
std::string shortcut_name(const platform::Shortcut& shortcut);
// How a person reads it: "Super+Alt+P".
std::string shortcut_label(const platform::Shortcut& shortcut);
// Reads a name in any order and case ("Ctrl+Alt+K"). The key is one letter
// or digit, held with Super, Ctrl or Alt (Shift alone would take a
// character from typing); anything else is an error saying what is wrong.
[[nodiscard]] Result<platform::Shortcut> parse_shortcut(std::string_view name);

// A missing file is the default; an unreadable or malformed one is an error.
[[nodiscard]] Result<platform::Shortcut> read_shortcut_file(const std::filesystem::path& file,
                                                            const platform::Shortcut& fallback);
// Written beside and renamed, so a crash never leaves half a file.
[[nodiscard]] Status write_shortcut_file(const std::filesystem::path& file, const platform::Shortcut& shortcut);

}  // namespace corvella
