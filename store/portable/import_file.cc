#include "store/portable/import_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace corvella::store::portable {
namespace {

// What a file that is not a regular file is, for the reason of a skip.
std::string kind_of(mode_t mode) {
  if (S_ISFIFO(mode)) return "a named pipe (FIFO)";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISDIR(mode)) return "a folder";
  return "not an ordinary file";
}

std::string not_regular(mode_t mode) { return "not a regular file but " + kind_of(mode) + "; nothing was read from it"; }

// What a link that cannot be followed is, by the error of following it.
std::optional<std::string> bad_link(const std::filesystem::path& file, int error) {
  struct stat link {};
  if (::lstat(file.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return std::nullopt;
  if (error == ELOOP) return "a link that leads round in a loop; nothing was read from it";
  if (error != ENOENT) return std::nullopt;
  std::error_code target_error;
  const std::filesystem::path target = std::filesystem::read_symlink(file, target_error);
  return "a link to " + (target_error ? std::string("a file") : target.string()) +
         ", which does not exist; nothing was read from it";
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Up to `size` bytes into `out` from where the file stands; fewer at its end.
Result<std::size_t> read_some(int fd, char* out, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, out + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error{std::string("cannot read the file: ") + std::strerror(errno)};
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

}  // namespace

std::optional<std::string> not_a_file(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return bad_link(file, errno);
  if (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) return std::nullopt;
  return not_regular(info.st_mode);
}

Result<std::string> read_regular_file(const std::filesystem::path& file, std::uintmax_t max_bytes,
                                      const std::function<std::string(std::uintmax_t size)>& too_large) {
  // The file may have changed since it was listed. O_NONBLOCK: opening a FIFO
  // for reading would otherwise wait for a writer, for ever.
  const Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) {
    const int error = errno;
    if (std::optional<std::string> link = bad_link(file, error)) return Error{*link};
    return Error{std::string("cannot open the file for reading: ") + std::strerror(error)};
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return Error{std::string("cannot read the file: ") + std::strerror(errno)};
  if (!S_ISREG(info.st_mode)) return Error{not_regular(info.st_mode)};
  const auto size = static_cast<std::uintmax_t>(info.st_size);
  if (size > max_bytes) return Error{too_large(size)};

  std::string text(static_cast<std::size_t>(size), '\0');
  Result<std::size_t> done = read_some(fd.get(), text.data(), text.size());
  if (!done) return done.error();
  text.resize(*done);  // shorter than it was a moment ago
  // One byte past the size: a file of the kernel says 0 bytes and holds more.
  char extra = 0;
  Result<std::size_t> more = read_some(fd.get(), &extra, 1);
  if (!more) return more.error();
  if (*more != 0) {
    return Error{"the file holds more than the " + std::to_string(size) +
                 " bytes its size says (a /proc or /sys file, or one still being written); nothing of it was "
                 "imported: copy it to an ordinary file and import that"};
  }
  return text;
}

}  // namespace corvella::store::portable
