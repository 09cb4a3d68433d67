// The release manifest ("latest.json") and the choice of this machine's entry.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "updater/version.h"

namespace corvella::updater {

struct Release {
  std::string version;              // as published, "v" letters included
  Version parsed;                   // for ordering
  std::optional<std::string> notes;  // becomes the dialog's body
  std::optional<std::string> pub_date;
  std::string url;        // the archive
  std::string signature;  // Base64 text of a minisign signature file
};

// Parses a manifest and picks the entry for `key`: "<key>-app" first, then
// "<key>", the first with both url and signature; a manifest with url and
// signature at the top level serves every platform.
[[nodiscard]] Result<Release> parse_manifest(std::string_view json_text, std::string_view key);

}  // namespace corvella::updater
