// Time stamps in the store's form, "YYYY-MM-DD HH:MM:SS" in UTC, as SQLite's
// datetime('now') writes them.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace corvella::store::portable {

// The store's text for a moment, to the second.
std::string store_time(std::chrono::system_clock::time_point when);

// The moment a store time stamp names, or none when the text is not one.
std::optional<std::chrono::system_clock::time_point> parse_store_time(std::string_view text);

// The first and last year of the times the store takes: the program's clock
// (nanoseconds since 1970 in 64 bits) holds 1677-09-21 to 2262-04-11.
inline constexpr int kFirstTimeYear = 1678;
inline constexpr int kLastTimeYear = 2261;

// An imported time stamp in the store's form. Takes the store's form itself,
// a date alone (midnight) and ISO 8601 / YAML times: "T" or a space between
// date and time, seconds optional, fractions dropped, "Z" or an offset from
// UTC (converted). Fails when the text is none of these ("is not a time: ...")
// or is outside the years kFirstTimeYear to kLastTimeYear in UTC ("is out of
// range: ..."); the message reads on from the field's name.
Result<std::string> normalize_time(std::string_view text);

}  // namespace corvella::store::portable
