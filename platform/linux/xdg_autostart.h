// Launch at login on a freedesktop session: a desktop entry in
// $XDG_CONFIG_HOME/autostart that starts the program with its argument.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "common/environment.h"
#include "platform/platform.h"

namespace corvella::platform {

// "$XDG_CONFIG_HOME/autostart" (an absolute XDG_CONFIG_HOME only), else
// "$HOME/.config/autostart"; nothing without a home.
std::optional<std::filesystem::path> autostart_directory(const Environment& env);

// The desktop entry that starts start.program with start.argument at login.
std::string autostart_desktop_entry(const LoginStart& start);

class XdgAutostart final : public LoginItem {
 public:
  // Without a folder (no home) it is off and set() says why.
  XdgAutostart(std::optional<std::filesystem::path> directory, LoginStart start)
      : directory_(std::move(directory)), start_(std::move(start)) {}

  bool enabled() const override;
  [[nodiscard]] Status set(bool enabled) const override;
  // <folder>/<name>.desktop; empty without a folder.
  std::filesystem::path entry_file() const;

 private:
  std::optional<std::filesystem::path> directory_;
  LoginStart start_;
};

}  // namespace corvella::platform
