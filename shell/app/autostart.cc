/*
 * Turns launch at login on and off by writing or deleting one desktop entry file. The file's
 * existence is the whole state: enabled() looks for it and set() creates or removes it, so nothing
 * is cached between calls. The text builders are pure functions, each escaping the program path
 * for its own format, and only set() changes the disk.
 */
#include "shell/app/autostart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shell/app/app_config.h"

namespace corvella {

namespace {

// Permission bits before the umask, as any user file.
constexpr mode_t kFolderMode = 0777;
constexpr mode_t kFileMode = 0666;

// Reads errno when called, so call it straight after the failing system call.
std::string os_error(const std::string& what) { return what + ": " + std::strerror(errno); }

// Inside a double-quoted Exec argument these four need a backslash; a
// single % would start a field code.
std::string quoted_exec_argument(const std::string& argument) {
  // For example, /opt/a$b 5% becomes "/opt/a\$b 5%%", quotes included.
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

// A single pass over the input, so the ampersands it inserts are not escaped again.
std::string xml_escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

std::optional<std::filesystem::path> autostart_directory(const Environment& env) {
  // A relative or empty XDG_CONFIG_HOME is ignored and HOME decides instead.
  if (auto xdg = env.get("XDG_CONFIG_HOME"); xdg && !xdg->empty() && xdg->front() == '/') {
    return std::filesystem::path(*xdg) / "autostart";
  }
  auto home = env.get("HOME");
  if (!home || home->empty()) return std::nullopt;
  return std::filesystem::path(*home) / ".config" / "autostart";
}

std::string autostart_desktop_entry(std::string_view name, const std::filesystem::path& program) {
  std::string entry = "[Desktop Entry]\n";
  entry += "Type=Application\n";
  entry += "Name=" + desktop_string_value(std::string(name)) + "\n";
  // Two layers, and their order matters: the argument is quoted first, then escaped as a string
  // value, since a reader undoes them in reverse. The \$ from quoting is therefore stored as \\$.
  // The hidden argument stays outside the quotes so that it arrives as a separate argument.
  entry += "Exec=" + desktop_string_value(quoted_exec_argument(program.string())) + " " +
           std::string(kHiddenArgument) + "\n";
  entry += "Terminal=false\n";
  entry += "X-GNOME-Autostart-enabled=true\n";
  return entry;
}

// ProgramArguments is an array with one string per argument, so the path needs XML escaping but no
// quoting, even with spaces.
std::string launch_agent_plist(std::string_view name, const std::filesystem::path& program) {
  const std::string label = xml_escaped(name);
  const std::string path = xml_escaped(program.string());
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">\n"
         "  <dict>\n"
         "  <key>Label</key>\n"
         "  <string>" + label + "</string>\n"
         "  <key>ProgramArguments</key>\n"
         "  <array><string>" + path + "</string><string>" + std::string(kHiddenArgument) + "</string></array>\n"
         "  <key>RunAtLoad</key>\n"
         "  <true/>\n"
         "  </dict>\n"
         "</plist>";
}

std::filesystem::path Autostart::entry_file() const {
  return directory_ / (std::string(config::kProductName) + ".desktop");
}

bool Autostart::enabled() const {
  if (!configured_) return false;
  struct stat info {};
  return ::stat(entry_file().c_str(), &info) == 0;
}

Status Autostart::set(bool enabled) const {
  if (!configured_) return Error{"launch at login needs a home folder (HOME is not set)"};
  const std::string file = entry_file().string();
  if (!enabled) {
    struct stat info {};
    // Turning it off twice succeeds; a stat that fails for another reason also ends here.
    if (::stat(file.c_str(), &info) != 0) return {};  // nothing to undo
    if (::unlink(file.c_str()) != 0) return Error{os_error("cannot delete " + file)};
    return {};
  }
  // The program is checked before anything is created, so a refusal leaves the folder and an
  // earlier entry as they were.
  struct stat program_info {};
  if (program_.empty() || ::stat(program_.c_str(), &program_info) != 0) {
    return Error{"app path doesn't exist: " + program_.string()};
  }
  if (!program_.is_absolute()) return Error{"app path is not absolute: " + program_.string()};
  struct stat folder_info {};
  // mkdir makes just the last level, so the parent folder must already exist.
  if (::stat(directory_.c_str(), &folder_info) != 0 && ::mkdir(directory_.c_str(), kFolderMode) != 0) {
    return Error{os_error("cannot create " + directory_.string())};
  }
  const std::string content = autostart_desktop_entry(config::kProductName, program_);
  // O_TRUNC replaces an existing entry, so turning it on again records the current program path.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode);
  if (fd < 0) return Error{os_error("cannot create " + file)};
  const ssize_t written = ::write(fd, content.data(), content.size());
  // Saved because close may overwrite errno.
  const int write_errno = errno;
  ::close(fd);
  if (written != static_cast<ssize_t>(content.size())) {
    // A short write sets no errno, so EIO supplies the message; -1 keeps the saved error.
    errno = written < 0 ? write_errno : EIO;
    return Error{os_error("cannot write " + file)};
  }
  return {};
}

std::filesystem::path current_executable() {
  std::error_code error;
  // The link resolves to the real file; on failure the path is empty, which set() refuses as a
  // program.
  auto path = std::filesystem::canonical("/proc/self/exe", error);
  return error ? std::filesystem::path() : path;
}

}  // namespace corvella
