// Semantic versions (semver.org 2.0.0) as release manifests carry them.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace corvella::updater {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers; empty for a release
};

// Leading "v" letters are ignored; build metadata ("+...") is accepted and dropped.
[[nodiscard]] Result<Version> parse_version(std::string_view text);

// Semantic-version precedence: numbers, then a pre-release sorts before its release,
// then identifier by identifier (numeric below alphanumeric, fewer below more).
std::strong_ordering compare(const Version& a, const Version& b);

}  // namespace corvella::updater
