// A fresh folder per test (its canonical path), removed afterwards with
// everything in it, read-only folders included.
#pragma once

#include <filesystem>

namespace corvella::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace corvella::testing
