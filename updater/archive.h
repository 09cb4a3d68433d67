// Unpacking a release archive (gzip-compressed tar) into an empty folder,
// refusing every entry that could write outside it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "common/result.h"

namespace corvella::updater {

// Refused: absolute paths, ".." components, symbolic links whose target leaves
// `destination`, hard links to paths that would, and anything but regular files,
// folders and links (devices, FIFOs, sockets). On failure part of the archive may
// have been written, always inside `destination`.
[[nodiscard]] Status unpack_tar_gz(std::span<const std::uint8_t> archive, const std::filesystem::path& destination);

}  // namespace corvella::updater
