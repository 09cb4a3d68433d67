// Whether a paste gives the user's clipboard back. Kept in "clipboard.json"
// in the configuration folder:
//   {"restore_after_paste": true}
// A missing file is the default: on.
#pragma once

#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace corvella {

inline constexpr std::string_view kClipboardSettingsFile = "clipboard.json";

class ClipboardSettings {
 public:
  // Unconfigured (no configuration folder): on, and changes fail.
  ClipboardSettings() = default;
  explicit ClipboardSettings(std::filesystem::path file) : file_(std::move(file)) {}

  // A missing file is on; an unreadable or malformed one is an error naming it.
  [[nodiscard]] Result<bool> restore_after_paste() const;
  [[nodiscard]] Status set_restore_after_paste(bool enabled) const;

 private:
  std::filesystem::path file_;
};

}  // namespace corvella
