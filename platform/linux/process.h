// The running process on Linux: its program, starting over as another, and
// the name releases for this system are published under.
#pragma once

#include <filesystem>
#include <string>

#include "common/result.h"

namespace corvella::platform {

// /proc/self/exe, symbolic links resolved; empty when unknown.
std::filesystem::path running_executable();

// execve() of the program with no arguments and this environment; answers
// only on failure.
[[nodiscard]] Error exec_program(const std::filesystem::path& program);

// "linux-<processor>", e.g. "linux-x86_64".
std::string linux_release_key();

}  // namespace corvella::platform
