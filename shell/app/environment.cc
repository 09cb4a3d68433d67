/*
 * Reads variables through getenv on each call, keeping an unset one (nullopt) distinct from an
 * empty one.
 */
#include "shell/app/environment.h"

#include <cstdlib>

namespace corvella {

Environment Environment::process() {
  return Environment{[](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  }};
}

}  // namespace corvella
