#include "shell/panel/clipboard_settings.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>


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
  if (file_.empty()) return Error{"the clipboard setting cannot be saved: there is no configuration folder"};
  std::error_code error;
  std::filesystem::create_directories(file_.parent_path(), error);
  if (error) return Error{"cannot create " + file_.parent_path().string() + ": " + error.message()};
  // Written beside and renamed, so a crash never leaves half a file.
  std::filesystem::path temporary = file_;
  temporary += ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << nlohmann::json{{kRestoreKey, enabled}}.dump(2) << '\n';
    if (!out) return Error{"cannot write " + temporary.string()};
  }
  std::filesystem::rename(temporary, file_, error);
  if (error) return Error{"cannot replace " + file_.string() + ": " + error.message()};
  return {};
}

}  // namespace corvella
