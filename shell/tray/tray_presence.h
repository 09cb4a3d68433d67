// Where no tray shows the icon (a stock GNOME), what it offered stays in
// reach: the pages are told, so the library carries Settings and Quit in its
// header, and a start at login says once in a desktop notification that
// Corvella runs and how to open it. The notice can be turned off; the choice
// is kept in "notices.json" in the configuration folder:
//   {"login_notice": true}
// A missing file is the default: on.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "platform/platform.h"
#include "shell/bridge/events.h"

namespace corvella {

inline constexpr std::string_view kNoticesFile = "notices.json";
// To every page: {"shown": bool}.
inline constexpr std::string_view kTrayChangedEvent = "tray-changed";

class TrayPresence {
 public:
  TrayPresence(platform::Platform& platform, Events& events, std::filesystem::path settings_file);

  // A start at login: the first word that no tray shows the icon sends the
  // notice, whose text is made then (the key may have changed meanwhile).
  void expect_login_notice(std::function<std::string()> text);
  // The platform's word on the tray.
  void changed(bool shown);
  // Nothing until the desktop has settled it.
  std::optional<bool> shown() const { return shown_; }

  // A missing file is on; an unreadable or malformed one is an error naming it.
  [[nodiscard]] Result<bool> login_notice() const;
  [[nodiscard]] Status set_login_notice(bool enabled) const;
  // {"shown": null | bool, "loginNotice": bool, "problem": null | text}
  nlohmann::json describe() const;

 private:
  platform::Platform& platform_;
  Events& events_;
  std::filesystem::path file_;
  std::optional<bool> shown_;
  std::function<std::string()> notice_text_;  // until the notice is sent or not needed
};

// "Corvella is running — press Super+Alt+P".
std::string login_notice_text(std::string_view shortcut_label);

}  // namespace corvella
