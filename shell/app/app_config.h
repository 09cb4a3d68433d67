// What is built into the executable: names, version and where data lives.
#pragma once

#include <string_view>

namespace corvella::config {

inline constexpr std::string_view kProductName = "Corvella";
inline constexpr std::string_view kVersion = "0.3.0";
// Reverse-domain identifier; it also names the configuration folder.
inline constexpr std::string_view kBundleIdentifier = "app.corvella.desktop";
// The database opened (and migrated) while the application is built.
inline constexpr std::string_view kDatabaseUrl = "sqlite:lumenark.db";
// Every start-up failure ends the process with this status.
inline constexpr int kStartupFailureStatus = 101;

}  // namespace corvella::config
