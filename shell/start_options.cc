/*
 * Sorts arguments into the hidden flag and a list of the rest in their given order; an unknown one
 * is not an error.
 */
#include "shell/start_options.h"

#include "shell/autostart.h"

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
