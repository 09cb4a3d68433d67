#include "shell/app/config_dir.h"

#include "shell/app/app_config.h"

namespace corvella {

namespace {

Result<std::filesystem::path> xdg_directory(const Environment& env, const char* variable,
                                            const char* home_default) {
  // A relative XDG value is invalid and must be ignored.
  if (auto base = env.get(variable); base && !base->empty() && base->front() == '/') {
    return std::filesystem::path(*base) / config::kBundleIdentifier;
  }
  auto home = env.get("HOME");
  if (!home || home->empty()) {
    return Error{std::string("cannot find the application folder: neither ") + variable + " nor HOME is set"};
  }
  return std::filesystem::path(*home) / home_default / config::kBundleIdentifier;
}

}  // namespace

Result<std::filesystem::path> configuration_directory(const Environment& env) {
  return xdg_directory(env, "XDG_CONFIG_HOME", ".config");
}

Result<std::filesystem::path> data_directory(const Environment& env) {
  return xdg_directory(env, "XDG_DATA_HOME", ".local/share");
}

Result<std::filesystem::path> cache_directory(const Environment& env) {
  return xdg_directory(env, "XDG_CACHE_HOME", ".cache");
}

}  // namespace corvella
