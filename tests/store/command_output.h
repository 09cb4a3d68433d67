// Runs a shell command and collects what it prints.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace corvella::store::testing {

struct CommandOutput {
  int status = -1;  // as waitpid reports it
  std::string out;
};

inline CommandOutput run_command(const std::string& command) {
  CommandOutput result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t read = 0;
  while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, read);
  result.status = pclose(pipe);
  return result;
}

// Single-quoted for the shell.
inline std::string quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace corvella::store::testing
