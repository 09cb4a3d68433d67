#include "updater/install.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "updater/archive.h"

namespace corvella::updater {

namespace fs = std::filesystem;

namespace {

// Removes the temporary folder on every way out.
struct TempFolder {
  fs::path path;
  ~TempFolder() {
    std::error_code ignored;
    if (!path.empty()) fs::remove_all(path, ignored);
  }
};

Result<fs::path> make_temp_beside(const fs::path& release) {
  // Beside the release so the moves stay on one file system and are atomic renames.
  std::string pattern = (release.parent_path() / ("." + release.filename().string() + ".update-XXXXXX")).string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) {
    return Error{"cannot create a temporary folder beside " + release.string() + ": " +
                 std::error_code(errno, std::generic_category()).message()};
  }
  return fs::path(buffer.data());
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
  auto temp_path = make_temp_beside(release);
  if (!temp_path) return temp_path.error();
  TempFolder temp{*temp_path};
  const fs::path unpacked = temp.path / "new";
  const fs::path previous = temp.path / "previous";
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

}  // namespace corvella::updater
