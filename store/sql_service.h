// Start-up's way to the database: find it, create it, bring its schema up to date.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"
#include "store/migration.h"

namespace corvella::store {

// The database start-up opens, in the configuration directory.
inline constexpr std::string_view kDatabaseUrl = "sqlite:lumenark.db";

// The file name of a "sqlite:<file name>" URL. Anything else (another scheme,
// an empty name, a path rather than a name) is refused.
Result<std::string> database_file_name(std::string_view url);

// Creates the configuration directory and the database file when missing,
// connects and applies the migration list. Answers the database file's path,
// which every later connection opens. On failure the error says what failed
// and where, and an existing file is left as it was.
Result<std::filesystem::path> open_and_migrate(const std::filesystem::path& config_dir, std::string_view url,
                                               std::span<const Migration> list);

}  // namespace corvella::store
