// Writing a small file so that readers see the old content or the new one,
// never a part: a temporary file beside it, synced, then renamed over it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace corvella::platform {

// Replaces (or creates) `file` with `content`, with the permission bits `mode`
// less the umask. On failure the file is as it was and no temporary is left;
// the error names the file and the system's reason.
[[nodiscard]] Status replace_file_atomically(const std::filesystem::path& file, std::string_view content, mode_t mode);

}  // namespace corvella::platform
