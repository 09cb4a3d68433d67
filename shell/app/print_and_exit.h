// A command line that runs nothing: a text to print and a status to exit with.
#pragma once

#include <string>

namespace corvella {

struct PrintAndExit {
  std::string text;
  bool to_stderr = false;
  int status = 0;
};

// Status of a command line that cannot be understood.
inline constexpr int kUsageStatus = 2;

}  // namespace corvella
