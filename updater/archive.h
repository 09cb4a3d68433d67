// Unpacking a release archive (gzip-compressed tar) into an empty folder,
// refusing every entry that could write outside it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "common/result.h"

namespace corvella::updater {

// Far above a release (one folder, an executable of a few tens of MB and its
// marker), far below what would fill a disk: a small archive can expand enormously.
inline constexpr std::uint64_t kMaxUnpackedBytes = 256ull * 1024 * 1024;
inline constexpr std::size_t kMaxUnpackedEntries = 1000;

struct UnpackLimits {
  std::uint64_t max_bytes = kMaxUnpackedBytes;
  std::size_t max_entries = kMaxUnpackedEntries;
};

// Refused: absolute paths, ".." components, symbolic links (a release has none,
// and a chain of them can lead anywhere), hard links to paths outside, anything
// but regular files, folders and hard links (devices, FIFOs, sockets), and more
// bytes or entries than `limits` allow. On failure part of the archive may have
// been written, always inside `destination`.
[[nodiscard]] Status unpack_tar_gz(std::span<const std::uint8_t> archive, const std::filesystem::path& destination,
                                   const UnpackLimits& limits = {});

}  // namespace corvella::updater
