/*
 * Turns launch at login on and off by writing or deleting one desktop entry. The state is looked
 * up on disk each time, so an entry removed by hand counts as off. Turning it on checks the
 * program, builds the text, checks the text, makes the folder if needed and only then writes, so a
 * refused program or text leaves the disk untouched. Without a folder it stays off and set()
 * answers an error.
 */
#include "platform/linux/xdg_autostart.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/linux/atomic_file.h"
#include "platform/linux/xdg_folders.h"

namespace corvella::platform {

namespace {

// Permission bits before the umask, as any user file.
constexpr mode_t kFolderMode = 0777;
// With the common umask 022 this becomes 0644.
constexpr mode_t kFileMode = 0666;

// Reads errno itself, so call it right after the system call that failed.
std::string os_error(const std::string& what) { return what + ": " + std::strerror(errno); }

// One UTF-8 sequence at `at`, well formed (no overlong form, no surrogate,
// nothing past U+10FFFF); answers its length, 0 when malformed.
size_t utf8_sequence_length(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  size_t length = 0;
  char32_t code = 0;
  // The lowest code point that needs this length. The bytes C0 80 decode to 0, which is below
  // 0x80, so they are refused as overlong.
  char32_t smallest = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1F, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0F, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07, smallest = 0x10000;
  } else {
    return 0;
  }
  // Keeps the loop below from reading past the end when the text stops inside a sequence.
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    // Each following byte adds six bits: C3 A9 starts as 3, then 3 * 64 + 0x29 gives 0xE9.
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// What desktop-file-validate and the session's reader accept: UTF-8 text
// whose only control character is the line break.
bool valid_desktop_entry_text(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    // Tabs and line breaks in the name or the program path do not reach this test, because
    // desktop_string_value() has already turned them into a backslash and a letter. Other control
    // characters have no such escape and are refused here.
    if ((c < 0x20 && c != '\n') || c == 0x7F) return false;
    const size_t length = utf8_sequence_length(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

// Inside a double-quoted Exec argument these four need a backslash; a
// single % would start a field code.
std::string quoted_exec_argument(const std::string& argument) {
  std::string out = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
    // Doubled, a percent sign stands for itself: 50%off is written as 50%%off.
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
  // Two layers of escaping, and the order matters: the reader first undoes the string escapes,
  // then the quoting. A path /opt/a$b is quoted as "/opt/a\$b" and stored as "/opt/a\\$b".
  entry += "Exec=" + desktop_string_value(quoted_exec_argument(start.program.string())) + " " + start.argument + "\n";
  entry += "Terminal=false\n";
  entry += "X-GNOME-Autostart-enabled=true\n";
  return entry;
}

std::filesystem::path XdgAutostart::entry_file() const {
  if (!directory_) return {};
  // The name alone decides the file, so an entry written under another name is neither seen nor
  // deleted.
  return *directory_ / (start_.name + ".desktop");
}

bool XdgAutostart::enabled() const {
  if (!directory_) return false;
  // Only the presence of the file counts; its content is not read.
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
  // stat() follows symbolic links, so a link whose target is gone counts as missing.
  if (program.empty() || ::stat(program.c_str(), &program_info) != 0) {
    return Error{"app path doesn't exist: " + program.string()};
  }
  if (!program.is_absolute()) return Error{"app path is not absolute: " + program.string()};
  const std::string content = autostart_desktop_entry(start_);
  if (!valid_desktop_entry_text(content)) {
    return Error{"cannot launch at login from " + program.string() +
                 ": a desktop entry can only hold a path that is UTF-8 text without control characters; "
                 "move the program to such a folder"};
  }
  struct stat folder_info {};
  // Looking first keeps a folder that already exists from being reported as a mkdir() failure.
  if (::stat(directory_->c_str(), &folder_info) != 0 && ::mkdir(directory_->c_str(), kFolderMode) != 0) {
    return Error{os_error("cannot create " + directory_->string())};
  }
  // Written whole or not at all: the session never reads a broken entry.
  if (auto written = replace_file_atomically(entry_file(), content, kFileMode); !written) return written;
  return {};
}

}  // namespace corvella::platform
