// What the store benchmarks share: a result or a thrown error, and a
// temporary folder that is gone at the end.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

#include "common/result.h"

namespace corvella::bench {

// A benchmark has no one to report a failure to but its own output.
template <typename T>
T must(Result<T> result) {
  if (!result) throw std::runtime_error(result.error().message);
  return std::move(result).value();
}

inline void must(Status status) {
  if (!status) throw std::runtime_error(status.error().message);
}

// A fresh folder under the temporary directory, removed with all it holds.
struct TempFolder {
  std::filesystem::path path;

  explicit TempFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder " + pattern);
    path = pattern;
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace corvella::bench
