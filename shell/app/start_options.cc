#include "shell/app/start_options.h"

#include "shell/app/autostart.h"

namespace corvella {

StartOptions parse_start_options(const std::vector<std::string>& arguments) {
  StartOptions options;
  for (const auto& argument : arguments) {
    if (argument == kHiddenArgument) {
      options.hidden = true;
    } else {
      options.unknown.push_back(argument);
    }
  }
  return options;
}

}  // namespace corvella
