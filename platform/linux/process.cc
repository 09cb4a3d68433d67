/*
 * Finds the running program, replaces it with another, and builds the release key from the
 * processor the code was compiled for.
 */
#include "platform/linux/process.h"

#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>

extern char** environ;

namespace corvella::platform {

std::filesystem::path running_executable() {
  std::error_code error;
  // The overload with an error code does not throw; a failure, such as a program file deleted
  // since the start, becomes the empty path.
  auto path = std::filesystem::canonical("/proc/self/exe", error);
  return error ? std::filesystem::path() : path;
}

Error exec_program(const std::filesystem::path& program) {
  const std::string path = program.string();
  // execve() does not write to its argument strings, so the cast is harmless; the null ends the
  // list.
  char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
  execve(path.c_str(), argv, environ);
  return Error{"cannot start " + path + ": " + std::error_code(errno, std::generic_category()).message()};
}

std::string linux_release_key() {
#if defined(__x86_64__)
  constexpr std::string_view processor = "x86_64";
#elif defined(__aarch64__)
  constexpr std::string_view processor = "aarch64";
#elif defined(__i386__)
  constexpr std::string_view processor = "i686";
#elif defined(__arm__)
  constexpr std::string_view processor = "armv7";
#else
  constexpr std::string_view processor = "unknown";
#endif
  return "linux-" + std::string(processor);
}

}  // namespace corvella::platform
