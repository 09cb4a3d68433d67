#include "shell/app/diagnostics.h"

#include <cstdio>
#include <string>

namespace corvella {

namespace {

void write_line(std::string_view prefix, std::string_view text) {
  std::string line;
  line.reserve(prefix.size() + text.size() + 1);
  line.append(prefix).append(text).push_back('\n');
  // One write per line so lines from the paste worker never interleave.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

void log_line(std::string_view text) { write_line("[Lumenark] ", text); }
void log_warning(std::string_view text) { write_line("[Lumenark] \u26a0 ", text); }

}  // namespace corvella
