/*
 * Tracks whether a tray shows the icon, passes each change on to the pages and sends the login
 * notice when the first report is that none does. The notice's text waits in notice_text_ from
 * expect_login_notice() until the next change takes it, while the on/off choice is read from the
 * settings file whenever it is needed.
 */
#include "shell/tray/tray_presence.h"

#include <fstream>
#include <utility>
#include <sstream>
#include <system_error>

#include "shell/app/diagnostics.h"
#include "shell/panel/settings_file.h"

namespace corvella {

namespace {

constexpr const char* kLoginNoticeKey = "login_notice";

}  // namespace

std::string login_notice_text(std::string_view shortcut_label) {
  return "Corvella is running \u2014 press " + std::string(shortcut_label);
}

TrayPresence::TrayPresence(platform::Platform& platform, Events& events, std::filesystem::path settings_file)
    : platform_(platform), events_(events), file_(std::move(settings_file)) {}

// Call before the first changed(): a repeat of a known state returns early there and sends
// nothing.
void TrayPresence::expect_login_notice(std::function<std::string()> text) { notice_text_ = std::move(text); }

void TrayPresence::changed(bool shown) {
  const bool was_known = shown_.has_value();
  if (was_known && *shown_ == shown) return;
  shown_ = shown;
  events_.emit(kTrayChangedEvent, nlohmann::json{{"shown", shown}});
  if (!was_known) log_line(shown ? "A tray shows Corvella's icon" : "No tray shows Corvella's icon: the library window carries "
                                                                    "Settings and Quit, and starting Corvella again shows it");
  // Only the first word counts: a tray that comes and goes later is not a new start.
  auto text = std::exchange(notice_text_, nullptr);
  // The text is already taken here, so a first report of true also ends the wait and a later false
  // sends no notice.
  if (shown || !text) return;
  auto enabled = login_notice();
  if (!enabled) {
    log_line("The login notice is not sent: " + enabled.error().message);
    return;
  }
  if (*enabled) platform_.show_notice(text());
}

Result<bool> TrayPresence::login_notice() const {
  return read_bool_setting(file_, kLoginNoticeKey);
}

Status TrayPresence::set_login_notice(bool enabled) const {
  return write_settings_file(file_, nlohmann::json{{kLoginNoticeKey, enabled}}, "the login notice setting");
}

// If the setting cannot be read, loginNotice falls back to true and problem carries the error.
nlohmann::json TrayPresence::describe() const {
  auto enabled = login_notice();
  return {{"shown", shown_ ? nlohmann::json(*shown_) : nlohmann::json(nullptr)},
          {"loginNotice", enabled ? *enabled : true},
          {"problem", enabled ? nlohmann::json(nullptr) : nlohmann::json(enabled.error().message)}};
}

}  // namespace corvella
