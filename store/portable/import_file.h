// Reading one file an import names, without ever waiting on it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "common/result.h"

namespace corvella::store::portable {

// Why an import leaves out what is at `file`, found without opening it: a
// FIFO, a device, a socket, a link that leads nowhere or round in a loop.
// None for a regular file, a folder, or nothing at all.
std::optional<std::string> not_a_file(const std::filesystem::path& file);

// The whole text of a regular file. The file is opened without waiting (a
// FIFO has no writer to wait for) and checked as it is open, so a file that
// became something else since a folder was listed is caught too. Refused,
// saying what the file is: a FIFO, a device, a socket or a folder; a link
// that leads nowhere or round in a loop; a file larger than `max_bytes`
// (`too_large` words the refusal from the size); and a file that holds more
// than its size says (the kernel's /proc and /sys files, or one still being
// written), which would otherwise be read as empty or cut short.
Result<std::string> read_regular_file(const std::filesystem::path& file, std::uintmax_t max_bytes,
                                      const std::function<std::string(std::uintmax_t size)>& too_large);

}  // namespace corvella::store::portable
