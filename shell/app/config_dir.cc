/*
 * Appends the bundle identifier to the platform's configuration folder, or passes the platform's
 * error on unchanged.
 */
#include "shell/app/config_dir.h"

#include "shell/app/app_config.h"

namespace corvella {

Result<std::filesystem::path> configuration_directory(const platform::Platform& platform, const Environment& env) {
  auto base = platform.user_folder(platform::UserFolder::configuration, env);
  if (!base) return base.error();
  return *base / config::kBundleIdentifier;
}

}  // namespace corvella
