/*
 * Hands the questions every Linux backend answers alike to the XDG and process helpers, and keeps
 * no state of its own.
 */
#include "platform/linux/linux_platform.h"

#include "platform/linux/process.h"
#include "platform/linux/xdg_autostart.h"
#include "platform/linux/xdg_folders.h"

namespace corvella::platform {

Result<std::filesystem::path> LinuxPlatform::user_folder(UserFolder kind, const Environment& env) const {
  return xdg_user_folder(kind, env);
}

std::unique_ptr<LoginItem> LinuxPlatform::login_item(const Environment& env, LoginStart start) const {
  return std::make_unique<XdgAutostart>(autostart_directory(env), std::move(start));
}

std::filesystem::path LinuxPlatform::current_executable() const { return running_executable(); }

// Comes back only when the program could not be started; the caller is then still running as
// before.
Error LinuxPlatform::restart_into(const std::filesystem::path& program) { return exec_program(program); }

std::string LinuxPlatform::release_key() const { return linux_release_key(); }

}  // namespace corvella::platform
