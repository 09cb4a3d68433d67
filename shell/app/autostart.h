// Launch at login: an XDG autostart entry on Linux; the launch-agent
// property list is written by the macOS backend with launch_agent_plist().
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "common/result.h"
#include "shell/app/environment.h"

namespace corvella {

// The one extra argument the login start passes: start without a window.
inline constexpr std::string_view kHiddenArgument = "--hidden";

// "$XDG_CONFIG_HOME/autostart" (an absolute XDG_CONFIG_HOME only), else
// "$HOME/.config/autostart"; nothing without a home.
std::optional<std::filesystem::path> autostart_directory(const Environment& env);

// The desktop entry that starts `program` with --hidden at login.
std::string autostart_desktop_entry(std::string_view name, const std::filesystem::path& program);
// The twelve-line launch-agent property list, XML special characters escaped.
std::string launch_agent_plist(std::string_view name, const std::filesystem::path& program);

class Autostart {
 public:
  // Unconfigured: every change answers why it cannot work.
  Autostart() = default;
  Autostart(std::filesystem::path directory, std::filesystem::path program)
      : directory_(std::move(directory)), program_(std::move(program)), configured_(true) {}

  // The entry file exists (any failure counts as off).
  bool enabled() const;
  // Writes or deletes the entry; the error is the file system's own text.
  [[nodiscard]] Status set(bool enabled) const;
  std::filesystem::path entry_file() const;

 private:
  std::filesystem::path directory_;
  std::filesystem::path program_;
  bool configured_ = false;
};

// The running executable, symbolic links resolved; empty when unknown.
std::filesystem::path current_executable();

}  // namespace corvella
