/*
 * Converts between clock moments and the store's time text, and brings imported times into that
 * form. read_time parses the accepted spellings into UTC seconds; normalize_time adds the range
 * check and writes the result with store_time. parse_store_time is stricter: it runs the text
 * through normalize_time and accepts it only if it comes back unchanged.
 */
#include "store/portable/timestamps.h"

#include <cctype>
#include <cstdio>

#include "store/portable/utf8.h"

namespace corvella::store::portable {
namespace {

using namespace std::chrono;

// Reads exactly `digits` decimal digits at `at`, advancing it.
std::optional<int> number(std::string_view text, std::size_t& at, std::size_t digits) {
  // The length is tested before any digit is read, and `at` moves only on success.
  if (at + digits > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    const char c = text[at + i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  at += digits;
  return value;
}

bool expect(std::string_view text, std::size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

// The moment the text names, in UTC. Worked out in seconds, which hold any
// year a date can have: the clock's nanoseconds would overflow past 2262.
std::optional<sys_seconds> read_time(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  std::size_t at = 0;
  const auto y = number(text, at, 4);
  if (!y || !expect(text, at, '-')) return std::nullopt;
  const auto mo = number(text, at, 2);
  if (!mo || !expect(text, at, '-')) return std::nullopt;
  const auto d = number(text, at, 2);
  if (!d) return std::nullopt;
  // ok() checks the day against its month and year, so 2024-02-29 passes and 2023-02-29 does not.
  const year_month_day date{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
  if (!date.ok()) return std::nullopt;
  sys_seconds when = sys_days{date};
  if (at == text.size()) return when;

  if (text[at] != 'T' && text[at] != 't' && text[at] != ' ') return std::nullopt;
  ++at;
  while (at < text.size() && text[at] == ' ') ++at;
  const auto h = number(text, at, 2);
  if (!h || !expect(text, at, ':')) return std::nullopt;
  const auto mi = number(text, at, 2);
  if (!mi) return std::nullopt;
  int s = 0;
  if (at < text.size() && text[at] == ':') {
    ++at;
    const auto sec = number(text, at, 2);
    if (!sec) return std::nullopt;
    s = *sec;
    if (at < text.size() && text[at] == '.') {
      ++at;
      const std::size_t start = at;
      while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
      if (at == start) return std::nullopt;
    }
  }
  // Second 60 is let through for leap seconds and carries over in the sum: 23:59:60 becomes
  // 00:00:00 of the next day.
  if (*h > 23 || *mi > 59 || s > 60) return std::nullopt;
  when += hours{*h} + minutes{*mi} + seconds{s};

  while (at < text.size() && text[at] == ' ') ++at;
  if (at == text.size()) return when;
  if ((text[at] == 'Z' || text[at] == 'z') && at + 1 == text.size()) return when;
  if (text[at] != '+' && text[at] != '-') return std::nullopt;
  // 12:00:00+02:00 becomes 10:00:00 UTC, and 12:00:00-05:30 becomes 17:30:00.
  const int sign = text[at] == '+' ? 1 : -1;
  ++at;
  const auto oh = number(text, at, 2);
  if (!oh) return std::nullopt;
  int om = 0;
  if (at < text.size()) {
    // The colon is optional and so are the minutes: +05:30, +0530 and +05 are all read.
    if (text[at] == ':') ++at;
    const auto m = number(text, at, 2);
    if (!m) return std::nullopt;
    om = *m;
  }
  if (at != text.size() || *oh > 23 || om > 59) return std::nullopt;
  // Local time at an offset east of UTC is that much ahead of UTC.
  when -= sign * (hours{*oh} + minutes{om});
  return when;
}

}  // namespace

std::string store_time(system_clock::time_point when) {
  // floor rounds towards the past, also before 1970, where truncation would pick the following day
  // and leave a negative time of day.
  const auto day = floor<days>(when);
  const year_month_day date{day};
  const hh_mm_ss time{floor<seconds>(when - day)};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

std::optional<system_clock::time_point> parse_store_time(std::string_view text) {
  // Rules out other spellings that normalize_time takes, such as a "T" between date and time or a
  // date alone.
  if (text.size() != 19 || text[10] != ' ') return std::nullopt;
  const Result<std::string> normal = normalize_time(text);
  // The round trip catches what the length misses: "2024-05-01 23:59:60" normalizes to "2024-05-02
  // 00:00:00" and is refused.
  if (!normal || *normal != text) return std::nullopt;
  // read_time cannot come back empty here, since normalize_time has just parsed the same text.
  return system_clock::time_point(*read_time(text));
}

Result<std::string> normalize_time(std::string_view text) {
  const std::optional<sys_seconds> when = read_time(text);
  if (!when) return Error{"is not a time: " + quoted_excerpt(text) + " (expected e.g. \"2024-05-01 12:00:00\")"};
  const sys_seconds first = sys_days{year{kFirstTimeYear} / January / 1};
  // The upper bound is exclusive, the start of the year after the last, so the whole of 31
  // December 2261 is kept. Both bounds apply after the offset: 1678-01-01 00:00:00+01:00 is too
  // early.
  const sys_seconds after_last = sys_days{year{kLastTimeYear + 1} / January / 1};
  if (*when < first || *when >= after_last) {
    return Error{"is out of range: " + quoted_excerpt(text) + " (Corvella keeps times from the year " +
                 std::to_string(kFirstTimeYear) + " to " + std::to_string(kLastTimeYear) + ", in UTC)"};
  }
  // Widening to the clock's finer unit waits until the range check has passed, since it could
  // overflow outside it.
  return store_time(system_clock::time_point(*when));
}

}  // namespace corvella::store::portable
