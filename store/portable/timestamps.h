// Time stamps in the store's form, "YYYY-MM-DD HH:MM:SS" in UTC, as SQLite's
// datetime('now') writes them.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace corvella::store::portable {

// The store's text for a moment, to the second.
std::string store_time(std::chrono::system_clock::time_point when);

// The moment a store time stamp names, or none when the text is not one.
std::optional<std::chrono::system_clock::time_point> parse_store_time(std::string_view text);

// An imported time stamp in the store's form. Takes the store's form itself,
// a date alone (midnight) and ISO 8601 / YAML times: "T" or a space between
// date and time, seconds optional, fractions dropped, "Z" or an offset from
// UTC (converted). None when the text is none of these.
std::optional<std::string> normalize_time(std::string_view text);

}  // namespace corvella::store::portable
