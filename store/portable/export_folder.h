// The folder an export writes into, held open: every file lands in that one
// folder however its path changes meanwhile, and each appears whole or not at
// all.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace corvella::store::portable {

class ExportFolder {
 public:
  // The folder must exist and be a folder (a link to one is fine).
  static Result<ExportFolder> open(const std::filesystem::path& folder);

  ExportFolder(ExportFolder&& other) noexcept;
  ExportFolder& operator=(ExportFolder&& other) noexcept;
  ExportFolder(const ExportFolder&) = delete;
  ExportFolder& operator=(const ExportFolder&) = delete;
  ~ExportFolder();

  const std::filesystem::path& path() const { return path_; }
  int descriptor() const { return fd_; }

  // True when the folder holds an entry of that name of any kind (a broken
  // link too).
  bool holds(const std::string& name) const;

  // Writes `text` to a new file of a unique name in the folder (created
  // exclusively, so nothing there is ever opened for writing), then renames
  // it to `name`. Whatever `name` was, a file or a link, is replaced as a
  // whole and never written through. On failure the new file is removed and
  // `name` is as it was.
  Status write_whole(const std::string& name, std::string_view text) const;

 private:
  ExportFolder(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}

  int fd_ = -1;
  std::filesystem::path path_;
};

}  // namespace corvella::store::portable
