// The process environment as start-up reads it, so tests can supply their own.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvella {

struct Environment {
  std::function<std::optional<std::string>(std::string_view name)> get;

  static Environment process();  // the real environment of this process
};

}  // namespace corvella
