#include "updater/install.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "updater/archive.h"

namespace corvella::updater {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPreviousName = "previous";

std::string work_prefix(const fs::path& release) { return "." + release.filename().string() + ".update-"; }

std::string errno_text() { return std::error_code(errno, std::generic_category()).message(); }

// The work folder beside the release, locked while it exists so that a
// recovery in another process leaves it alone; removed on every way out.
struct WorkFolder {
  fs::path path;
  int lock = -1;
  WorkFolder() = default;
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  ~WorkFolder() {
    std::error_code ignored;
    if (!path.empty()) fs::remove_all(path, ignored);
    if (lock >= 0) ::close(lock);
  }
};

// Beside the release so the moves stay on one file system and are atomic renames.
Status make_work_folder(const fs::path& release, WorkFolder& work) {
  std::string pattern = (release.parent_path() / (work_prefix(release) + "XXXXXX")).string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) {
    return Error{"cannot create a temporary folder beside " + release.string() + ": " + errno_text()};
  }
  work.path = buffer.data();
  work.lock = ::open(work.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (work.lock < 0 || ::flock(work.lock, LOCK_EX | LOCK_NB) != 0) {
    return Error{"cannot lock the temporary folder " + work.path.string() + ": " + errno_text()};
  }
  return {};
}

Result<fs::path> single_top_folder(const fs::path& unpacked) {
  std::error_code ec;
  fs::path found;
  int count = 0;
  for (const auto& item : fs::directory_iterator(unpacked, ec)) {
    ++count;
    found = item.path();
  }
  if (ec) return Error{"cannot read the unpacked update: " + ec.message()};
  if (count != 1 || !fs::is_directory(fs::symlink_status(found))) {
    return Error{"the update archive must hold exactly one folder"};
  }
  return found;
}

}  // namespace

FileOps FileOps::real() {
  FileOps ops;
  ops.rename = [](const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    return ec;
  };
  ops.exchange = [](const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) return std::error_code();
    // Older kernels lack the call; some file systems (NFS, FUSE, overlay on some kernels) the flag.
    if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) return std::make_error_code(std::errc::not_supported);
    return std::error_code(errno, std::generic_category());
  };
  return ops;
}

Result<fs::path> release_folder_of(const fs::path& executable) {
  std::error_code ec;
  const fs::path folder = fs::canonical(executable, ec).parent_path();
  if (ec) return Error{"cannot find the running application: " + ec.message()};
  if (!fs::is_regular_file(folder / kReleaseMarker, ec)) {
    return Error{"this is a development build, which is never replaced by an update"};
  }
  return folder;
}

Result<fs::path> install_release(std::span<const std::uint8_t> archive, const fs::path& release,
                                 const std::string& executable_name, const FileOps& ops) {
  WorkFolder temp;
  if (auto made = make_work_folder(release, temp); !made) return made.error();
  const fs::path unpacked = temp.path / "new";
  const fs::path previous = temp.path / kPreviousName;
  std::error_code ec;
  fs::create_directory(unpacked, ec);
  if (ec) return Error{"cannot prepare the update: " + ec.message()};
  if (auto status = unpack_tar_gz(archive, unpacked); !status) return status.error();

  auto fresh = single_top_folder(unpacked);
  if (!fresh) return fresh.error();
  if (!fs::is_regular_file(fs::symlink_status(*fresh / kReleaseMarker))) {
    return Error{"the update is not a release folder"};
  }
  if (!fs::is_regular_file(fs::symlink_status(*fresh / executable_name))) {
    return Error{"the update has no " + executable_name};
  }

  // One atomic step: the install path always holds a whole release. The old
  // one ends up inside the work folder and goes with it.
  const std::error_code swapped = ops.exchange(*fresh, release);
  if (!swapped) {
    fs::last_write_time(release, fs::file_time_type::clock::now(), ec);
    return release / executable_name;
  }
  if (swapped != std::errc::not_supported) return Error{"cannot swap the update into place: " + swapped.message()};

  // Two renames; a crash between them leaves the old release in `previous`.
  if (auto moved = ops.rename(release, previous); moved) {
    return Error{"cannot move the running application aside: " + moved.message()};
  }
  if (auto moved = ops.rename(*fresh, release); moved) {
    if (auto back = ops.rename(previous, release); back) {
      // Leave the old folder where a person can find it rather than delete it.
      temp.path.clear();
      return Error{"cannot move the update into place (" + moved.message() + ") nor the old application back (" +
                   back.message() + "); it is in " + previous.string()};
    }
    return Error{"cannot move the update into place: " + moved.message()};
  }
  // The new folder carries the archive's times; mark it as just installed.
  fs::last_write_time(release, fs::file_time_type::clock::now(), ec);
  return release / executable_name;
}

Result<Recovery> recover_release(const fs::path& release) {
  const std::string prefix = work_prefix(release);
  std::error_code ec;
  std::vector<fs::path> folders;
  for (const auto& item : fs::directory_iterator(release.parent_path(), ec)) {
    const std::string name = item.path().filename().string();
    if (name.rfind(prefix, 0) == 0 && fs::is_directory(fs::symlink_status(item.path()))) folders.push_back(item.path());
  }
  if (ec) return Error{"cannot look for unfinished updates beside " + release.string() + ": " + ec.message()};

  Recovery recovery;
  for (const auto& folder : folders) {
    const int lock = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock < 0) continue;  // gone meanwhile
    struct Closer {
      int fd;
      ~Closer() { ::close(fd); }
    } closer{lock};
    if (::flock(lock, LOCK_EX | LOCK_NB) != 0) continue;  // an install is running in it
    const fs::path previous = folder / kPreviousName;
    if (!fs::exists(fs::symlink_status(release)) && fs::is_regular_file(fs::symlink_status(previous / kReleaseMarker))) {
      fs::rename(previous, release, ec);
      if (ec) {
        return Error{"no application is installed at " + release.string() + " and the previous one cannot be put back from " +
                     previous.string() + ": " + ec.message()};
      }
      recovery.restored = true;
    }
    fs::remove_all(folder, ec);
    if (ec) return Error{"cannot remove the unfinished update " + folder.string() + ": " + ec.message()};
    ++recovery.removed;
  }
  return recovery;
}

}  // namespace corvella::updater
