// The XDG base directories: where a user's configuration, data and cache go.
#pragma once

#include <filesystem>

#include "common/environment.h"
#include "common/result.h"
#include "platform/platform.h"

namespace corvella::platform {

// The variable's value when it is absolute (unset, empty or relative values
// are ignored, as the XDG rules say), else its default under $HOME:
//   configuration: $XDG_CONFIG_HOME or ~/.config
//   data:          $XDG_DATA_HOME   or ~/.local/share
//   cache:         $XDG_CACHE_HOME  or ~/.cache
[[nodiscard]] Result<std::filesystem::path> xdg_user_folder(UserFolder kind, const Environment& env);

}  // namespace corvella::platform
