// The process environment as start-up and the platform read it, so tests can
// supply their own.
#pragma once

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvella {

struct Environment {
  std::function<std::optional<std::string>(std::string_view name)> get;

  // The real environment of this process.
  static Environment process() {
    return Environment{[](std::string_view name) -> std::optional<std::string> {
      const char* value = std::getenv(std::string(name).c_str());
      if (!value) return std::nullopt;
      return std::string(value);
    }};
  }
};

}  // namespace corvella
