// What the command line asks of a start.
#pragma once

#include <string>
#include <vector>

namespace corvella {

struct StartOptions {
  // --hidden (the login item's start): no window is shown at start.
  bool hidden = false;
  // Arguments not understood, reported once and otherwise ignored.
  std::vector<std::string> unknown;
};

// The arguments after the program name.
StartOptions parse_start_options(const std::vector<std::string>& arguments);

}  // namespace corvella
