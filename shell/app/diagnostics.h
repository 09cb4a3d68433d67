// Diagnostic lines on standard error, each "[Lumenark] " + text + line feed.
#pragma once

#include <string_view>

namespace corvella {

void log_line(std::string_view text);
void log_warning(std::string_view text);  // "[Lumenark] ⚠ " + text

}  // namespace corvella
