/*
 * Picks a user's base folder from the XDG variable of its kind, or from HOME when that variable
 * cannot be used; the folder is not created or checked on disk.
 */
#include "platform/linux/xdg_folders.h"

#include <string>

namespace corvella::platform {

namespace {

struct XdgBase {
  const char* variable;
  const char* home_default;
};

XdgBase base_of(UserFolder kind) {
  switch (kind) {
    case UserFolder::configuration: return {"XDG_CONFIG_HOME", ".config"};
    case UserFolder::data: return {"XDG_DATA_HOME", ".local/share"};
    case UserFolder::cache: return {"XDG_CACHE_HOME", ".cache"};
  }
  // Reached only by a value outside the enumeration, which is then treated as configuration.
  return {"XDG_CONFIG_HOME", ".config"};
}

}  // namespace

Result<std::filesystem::path> xdg_user_folder(UserFolder kind, const Environment& env) {
  const XdgBase base = base_of(kind);
  // The empty test must come before front(), which needs at least one character.
  if (auto value = env.get(base.variable); value && !value->empty() && value->front() == '/') {
    return std::filesystem::path(*value);
  }
  auto home = env.get("HOME");
  if (!home || home->empty()) {
    return Error{std::string("cannot find the application folder: neither ") + base.variable + " nor HOME is set"};
  }
  return std::filesystem::path(*home) / base.home_default;
}

}  // namespace corvella::platform
