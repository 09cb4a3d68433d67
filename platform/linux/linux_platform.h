// What every backend on Linux answers the same way: XDG folders, XDG
// autostart, /proc and execve(), whatever draws the windows.
#pragma once

#include "platform/platform.h"

namespace corvella::platform {

class LinuxPlatform : public Platform {
 public:
  Result<std::filesystem::path> user_folder(UserFolder kind, const Environment& env) const override;
  std::unique_ptr<LoginItem> login_item(const Environment& env, LoginStart start) const override;
  std::filesystem::path current_executable() const override;
  Error restart_into(const std::filesystem::path& program) override;
  std::string release_key() const override;
};

}  // namespace corvella::platform
