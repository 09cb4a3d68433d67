/*
 * Parses semantic versions and orders them by precedence. Parsing strips leading letters, then
 * metadata, then the pre-release part, and what remains must be exactly three numbers. The
 * comparison relies on the parser having refused empty identifiers and numeric ones with leading
 * zeros, so a Version built by hand must keep the same rules.
 */
#include "updater/version.h"

#include <charconv>

namespace corvella::updater {

namespace {

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool identifier_chars(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Numbers with a leading zero are not versions ("01" would compare like "1").
bool parse_number(std::string_view text, std::uint64_t& out) {
  if (!all_digits(text) || (text.size() > 1 && text[0] == '0')) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // A value above the 64-bit range sets ec, so 18446744073709551616 is refused instead of
  // wrapping.
  return ec == std::errc() && end == text.data() + text.size();
}

// Keeps empty parts, so "1..2" gives "1", "" and "2" and callers can refuse the gap. The parts are
// views into the text and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(sep, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

}  // namespace

Result<Version> parse_version(std::string_view text) {
  const std::string quoted = "'" + std::string(text) + "'";
  while (!text.empty() && (text.front() == 'v' || text.front() == 'V')) text.remove_prefix(1);
  // Metadata is cut before the dash search, as it may hold dashes itself: "1.0.0+a-b" has no
  // pre-release.
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    for (auto part : split(text.substr(plus + 1), '.')) {
      if (!identifier_chars(part)) return Error{"not a semantic version: " + quoted};
    }
    text = text.substr(0, plus);
  }
  std::string_view pre;
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    pre = text.substr(dash + 1);
    text = text.substr(0, dash);
    // An empty pre-release marks a full release below, so without this test "1.0.0-" would pass as
    // 1.0.0.
    if (pre.empty()) return Error{"not a semantic version: " + quoted};
  }
  const auto core = split(text, '.');
  Version version;
  if (core.size() != 3 || !parse_number(core[0], version.major) || !parse_number(core[1], version.minor) ||
      !parse_number(core[2], version.patch)) {
    return Error{"not a semantic version: " + quoted};
  }
  if (!pre.empty()) {
    for (auto part : split(pre, '.')) {
      std::uint64_t ignored = 0;
      // Only all-digit identifiers must parse as numbers: "rc.01" is refused, "rc.0a" is accepted.
      if (!identifier_chars(part) || (all_digits(part) && !parse_number(part, ignored))) {
        return Error{"not a semantic version: " + quoted};
      }
      version.pre_release.emplace_back(part);
    }
  }
  return version;
}

std::strong_ordering compare(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release ranks above any of its pre-releases.
  if (a.pre_release.empty() && b.pre_release.empty()) return std::strong_ordering::equal;
  if (a.pre_release.empty()) return std::strong_ordering::greater;
  if (b.pre_release.empty()) return std::strong_ordering::less;
  const std::size_t n = std::min(a.pre_release.size(), b.pre_release.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& x = a.pre_release[i];
    const std::string& y = b.pre_release[i];
    const bool xn = all_digits(x);
    const bool yn = all_digits(y);
    if (xn && yn) {
      // Equal-length digit strings without leading zeros order like their numbers.
      if (auto c = x.size() <=> y.size(); c != 0) return c;
      // Text order suffices once lengths match; 9 against 10 was already settled by length, where
      // plain text order would put 10 first.
      if (auto c = x.compare(y) <=> 0; c != 0) return c;
      continue;
    }
    if (xn != yn) return xn ? std::strong_ordering::less : std::strong_ordering::greater;
    if (auto c = x.compare(y) <=> 0; c != 0) return c;
  }
  // All shared identifiers are equal here, so the longer list wins: 1.0.0-rc sorts before
  // 1.0.0-rc.1.
  return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace corvella::updater
