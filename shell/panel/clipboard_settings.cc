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
  std::error_code error;
  if (file_.empty() || !std::filesystem::exists(file_, error)) return true;
  std::ifstream in(file_, std::ios::binary);
  if (!in) return Error{"cannot read " + file_.string()};
  std::stringstream text;
  text << in.rdbuf();
  const nlohmann::json value = nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded() || !value.is_object() || !value.contains(kRestoreKey) || !value[kRestoreKey].is_boolean()) {
    return Error{file_.string() + " is not {\"" + kRestoreKey + "\": true} or false; fix or delete it"};
  }
  return value[kRestoreKey].get<bool>();
}

Status ClipboardSettings::set_restore_after_paste(bool enabled) const {
  return write_settings_file(file_, nlohmann::json{{kRestoreKey, enabled}}, "the clipboard setting");
}

}  // namespace corvella
