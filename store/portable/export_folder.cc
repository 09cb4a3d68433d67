#include "store/portable/export_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

namespace corvella::store::portable {
namespace {

constexpr int kNameAttempts = 100;

// A name no export file takes (those never start with a dot) and that the
// user can tell as Corvella's if a killed export leaves it behind.
std::string temporary_name() {
  constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
  std::string name = ".corvella-";
  for (int i = 0; i < 12; ++i) name += kLetters[pick(random)];
  return name + ".partial";
}

// As mkstemp, but with the mode every other new file gets (0644 less the
// umask) rather than 0600, so an export is as readable as the user's files.
Result<std::pair<int, std::string>> create_exclusive(int folder) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = temporary_name();
    const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) return std::pair{fd, std::move(name)};
    if (errno != EEXIST) return Error{std::strerror(errno)};
  }
  return Error{"no free temporary name after " + std::to_string(kNameAttempts) + " tries"};
}

Status write_all(int fd, std::string_view text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error{std::strerror(errno)};
    written += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace

Result<ExportFolder> ExportFolder::open(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder.empty() ? std::filesystem::path(".") : folder;
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOTDIR) return Error{folder.string() + " is not a folder"};
    return Error{"cannot open the folder " + folder.string() + ": " + std::strerror(errno)};
  }
  return ExportFolder(fd, folder);
}

ExportFolder::ExportFolder(ExportFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

ExportFolder& ExportFolder::operator=(ExportFolder&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

ExportFolder::~ExportFolder() {
  if (fd_ >= 0) ::close(fd_);
}

bool ExportFolder::holds(const std::string& name) const {
  struct stat entry {};
  // An entry that cannot be looked at is taken too: never replace what cannot be seen.
  return ::fstatat(fd_, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

Status ExportFolder::write_whole(const std::string& name, std::string_view text) const {
  const auto fail = [&](const std::string& why) { return Error{"cannot write " + (path_ / name).string() + ": " + why}; };
  Result<std::pair<int, std::string>> created = create_exclusive(fd_);
  if (!created) return fail(created.error().message);
  const auto [fd, temporary] = *created;
  const auto discard = [&, temporary = temporary](const std::string& why) {
    ::unlinkat(fd_, temporary.c_str(), 0);
    return fail(why);
  };
  if (Status wrote = write_all(fd, text); !wrote) {
    ::close(fd);
    return discard(wrote.error().message);
  }
  // A full disk on a network file system may only show at close.
  if (::close(fd) != 0) return discard(std::strerror(errno));
  if (::renameat(fd_, temporary.c_str(), fd_, name.c_str()) != 0) return discard(std::strerror(errno));
  return {};
}

}  // namespace corvella::store::portable
