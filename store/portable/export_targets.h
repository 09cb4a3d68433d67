// The places an export must never write: the open library's own files.
#pragma once

#include <filesystem>

#include "common/result.h"

namespace corvella::store::portable {

// Refuses `target` (an export's JSON file or Markdown folder) when it is the
// library file `library`, its -journal, -wal or -shm file (whether there now
// or not), the library's backups folder, a backup, or anything else in that
// folder. Files are compared by device and inode, so no other spelling of the
// path, no link and no hard link gets past. A library in memory (an empty
// path) has nothing to guard.
Status refuse_library_target(const std::filesystem::path& library, const std::filesystem::path& target);

}  // namespace corvella::store::portable
