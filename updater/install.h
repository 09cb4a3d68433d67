// Replacing the running release folder with a new one, with rollback.
//
// The install unit is the folder holding the running executable, marked as a
// release by a marker file. A development build has no marker and is never replaced.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "common/result.h"

namespace corvella::updater {

// The file that marks a folder as an installed release.
inline constexpr const char* kReleaseMarker = ".corvella-release";

// The calls the install makes on the file system; tests swap in failing ones.
struct FileOps {
  std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)> rename;
  static FileOps real();
};

// The release folder that holds `executable`, or a failure for a development build.
[[nodiscard]] Result<std::filesystem::path> release_folder_of(const std::filesystem::path& executable);

// Unpacks `archive` (one top-level folder, itself marked as a release, holding
// an executable named like the running one) beside `release`, moves `release`
// aside, moves the new folder in, puts the old one back if that fails, and
// refreshes the folder's modification time. Answers the new executable's path.
[[nodiscard]] Result<std::filesystem::path> install_release(std::span<const std::uint8_t> archive,
                                                            const std::filesystem::path& release,
                                                            const std::string& executable_name,
                                                            const FileOps& ops = FileOps::real());

}  // namespace corvella::updater
