#include "platform/linux/xdg_autostart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/xdg_folders.h"

namespace corvella::platform {

namespace {

// Permission bits before the umask, as any user file.
constexpr mode_t kFolderMode = 0777;
constexpr mode_t kFileMode = 0666;

std::string os_error(const std::string& what) { return what + ": " + std::strerror(errno); }

// Inside a double-quoted Exec argument these four need a backslash; a
// single % would start a field code.
std::string quoted_exec_argument(const std::string& argument) {
  std::string out = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
    if (c == '%') out += '%';
  }
  return out + "\"";
}

// The escapes of a desktop-entry string value.
std::string desktop_string_value(const std::string& value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

std::optional<std::filesystem::path> autostart_directory(const Environment& env) {
  auto base = xdg_user_folder(UserFolder::configuration, env);
  if (!base) return std::nullopt;
  return *base / "autostart";
}

std::string autostart_desktop_entry(const LoginStart& start) {
  std::string entry = "[Desktop Entry]\n";
  entry += "Type=Application\n";
  entry += "Name=" + desktop_string_value(start.name) + "\n";
  entry += "Exec=" + desktop_string_value(quoted_exec_argument(start.program.string())) + " " + start.argument + "\n";
  entry += "Terminal=false\n";
  entry += "X-GNOME-Autostart-enabled=true\n";
  return entry;
}

std::filesystem::path XdgAutostart::entry_file() const {
  if (!directory_) return {};
  return *directory_ / (start_.name + ".desktop");
}

bool XdgAutostart::enabled() const {
  if (!directory_) return false;
  struct stat info {};
  return ::stat(entry_file().c_str(), &info) == 0;
}

Status XdgAutostart::set(bool enabled) const {
  if (!directory_) return Error{"launch at login needs a home folder (HOME is not set)"};
  const std::string file = entry_file().string();
  if (!enabled) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return {};  // nothing to undo
    if (::unlink(file.c_str()) != 0) return Error{os_error("cannot delete " + file)};
    return {};
  }
  const std::filesystem::path& program = start_.program;
  struct stat program_info {};
  if (program.empty() || ::stat(program.c_str(), &program_info) != 0) {
    return Error{"app path doesn't exist: " + program.string()};
  }
  if (!program.is_absolute()) return Error{"app path is not absolute: " + program.string()};
  struct stat folder_info {};
  if (::stat(directory_->c_str(), &folder_info) != 0 && ::mkdir(directory_->c_str(), kFolderMode) != 0) {
    return Error{os_error("cannot create " + directory_->string())};
  }
  const std::string content = autostart_desktop_entry(start_);
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode);
  if (fd < 0) return Error{os_error("cannot create " + file)};
  const ssize_t written = ::write(fd, content.data(), content.size());
  const int write_errno = errno;
  ::close(fd);
  if (written != static_cast<ssize_t>(content.size())) {
    errno = written < 0 ? write_errno : EIO;
    return Error{os_error("cannot write " + file)};
  }
  return {};
}

}  // namespace corvella::platform
