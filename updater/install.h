// Replacing the running release folder with a new one, with rollback.
//
// The install unit is the folder holding the running executable, marked as a
// release by a marker file. A development build has no marker and is never replaced.
//
// The work happens in a folder ".<release>.update-XXXXXX" beside the release,
// locked while an install runs. The swap is one atomic exchange where the file
// system offers it; elsewhere two renames, between which the old release waits
// in "<work folder>/previous" for recover_release() should the process die there.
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
  using Move = std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)>;
  Move rename;
  // Swaps two paths atomically; std::errc::not_supported when the file system cannot.
  Move exchange;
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

// What recover_release() did.
struct Recovery {
  bool restored = false;  // the previous release was put back at the install path
  int removed = 0;        // work folders of earlier installs removed
};

// After a crash during an install: puts the previous release back when none is
// at `release`, and removes the work folders no running install holds.
[[nodiscard]] Result<Recovery> recover_release(const std::filesystem::path& release);

}  // namespace corvella::updater
