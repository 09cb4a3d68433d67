// What the signature says a release is. The manifest is not signed, so its
// version and address could be anything; the trusted comment of the minisign
// signature is, and scripts/sign-release writes it as
//
//   Corvella <version> <archive file name>
//
// A download is installed only when that comment names the manifest's version
// and the file the manifest points at, and that version is newer than ours.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "updater/manifest.h"
#include "updater/version.h"

namespace corvella::updater {

// The trusted comment a release is signed with.
std::string release_comment(std::string_view version, std::string_view file_name);

// The last path segment of `url`, without query or fragment.
std::string archive_file_name(std::string_view url);

// Fails, naming the difference, unless `trusted_comment` binds `release` and
// its version is newer than `current`.
[[nodiscard]] Status check_release_binding(std::string_view trusted_comment, const Release& release,
                                           const Version& current);

}  // namespace corvella::updater
