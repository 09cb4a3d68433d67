// Reading and writing the small JSON settings files ({"key": value}).
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string_view>

#include "common/result.h"

namespace corvella {

// Writes value to file through a file beside it and a rename, so a crash or a
// reader never sees half a file. `what` names the setting in the message when
// there is no configuration folder ("the shortcut").
Status write_settings_file(const std::filesystem::path& file, const nlohmann::json& value, std::string_view what);

// The boolean `key` of file ({"key": true}); true where there is no file yet.
// A file that holds anything else is an error that names it.
Result<bool> read_bool_setting(const std::filesystem::path& file, std::string_view key);

}  // namespace corvella
