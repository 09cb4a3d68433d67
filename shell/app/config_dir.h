// The application's folders, each <base>/<bundle id> with the XDG base taken
// from the environment (unset, empty or relative values fall back to the
// default under $HOME):
//   configuration (the database): $XDG_CONFIG_HOME or ~/.config
//   data (web storage):           $XDG_DATA_HOME   or ~/.local/share
//   cache:                        $XDG_CACHE_HOME  or ~/.cache
#pragma once

#include <filesystem>

#include "common/result.h"
#include "shell/app/environment.h"

namespace corvella {

[[nodiscard]] Result<std::filesystem::path> configuration_directory(const Environment& env);
[[nodiscard]] Result<std::filesystem::path> data_directory(const Environment& env);
[[nodiscard]] Result<std::filesystem::path> cache_directory(const Environment& env);

}  // namespace corvella
