#include "platform/linux/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace corvella::platform {

namespace {

std::string os_error(const std::string& what, int error) { return what + ": " + std::strerror(error); }

// Temporary names tried before giving up (each is taken only by a crashed
// writer of the same process id).
constexpr int kTemporaryNameAttempts = 100;

// Opens a new ".<name>.<pid>-<n>" beside `file`; the kernel applies the umask
// to `mode`. Answers the descriptor, or -1 with errno set.
int open_temporary(const std::filesystem::path& file, mode_t mode, std::string& temporary) {
  std::string stem = ".";
  stem.append(file.filename().string()).append(".").append(std::to_string(::getpid())).append("-");
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    temporary = (file.parent_path() / (stem + std::to_string(attempt))).string();
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Writes all of `content`, going on after short writes and interruptions.
int write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return EIO;
    content.remove_prefix(static_cast<size_t>(written));
  }
  return 0;
}

}  // namespace

Status replace_file_atomically(const std::filesystem::path& file, std::string_view content, mode_t mode) {
  // Beside the file, so the rename stays on one file system; the dot hides it
  // from anyone listing the folder meanwhile.
  std::string temporary;
  const int fd = open_temporary(file, mode, temporary);
  if (fd < 0) return Error{os_error("cannot create " + file.string(), errno)};
  int error = write_all(fd, content);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  std::string step = "cannot write ";
  if (error == 0 && ::rename(temporary.c_str(), file.c_str()) != 0) {
    error = errno;
    step = "cannot replace ";
  }
  if (error == 0) return {};
  ::unlink(temporary.c_str());
  return Error{os_error(step + file.string(), error)};
}

}  // namespace corvella::platform
