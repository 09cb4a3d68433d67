// The shell's services, registered in a fixed order and initialised in that
// order when the application is built. The first failure stops the build.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/result.h"

namespace corvella {

class ServiceRegistry {
 public:
  using Initialiser = std::function<Status()>;

  void add(std::string name, Initialiser initialise);
  // Initialises every service in registration order; the error names the
  // service that failed.
  [[nodiscard]] Status initialise_all();
  std::vector<std::string> names() const;

 private:
  struct Entry {
    std::string name;
    Initialiser initialise;
  };
  std::vector<Entry> entries_;
};

}  // namespace corvella
