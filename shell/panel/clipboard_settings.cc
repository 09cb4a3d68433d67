/*
 * Reads and writes a single on/off choice in a JSON file through the settings-file helpers; both
 * directions use the same key, so a saved choice is found again.
 */
#include "shell/panel/clipboard_settings.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "shell/panel/settings_file.h"

namespace corvella {

namespace {

constexpr const char* kRestoreKey = "restore_after_paste";

}  // namespace

Result<bool> ClipboardSettings::restore_after_paste() const {
  return read_bool_setting(file_, kRestoreKey);
}

Status ClipboardSettings::set_restore_after_paste(bool enabled) const {
  return write_settings_file(file_, nlohmann::json{{kRestoreKey, enabled}}, "the clipboard setting");
}

}  // namespace corvella
