// The application's folder for its configuration (the database): the
// platform's configuration folder for the user, then the bundle identifier.
#pragma once

#include <filesystem>

#include "common/environment.h"
#include "common/result.h"
#include "platform/platform.h"

namespace corvella {

[[nodiscard]] Result<std::filesystem::path> configuration_directory(const platform::Platform& platform,
                                                                    const Environment& env);

}  // namespace corvella
