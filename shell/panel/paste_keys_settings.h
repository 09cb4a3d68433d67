// The user's own paste keystrokes: window classes whose application pastes
// with Ctrl+Shift+V or Shift+Insert (or Ctrl+V where the built-in table says
// otherwise). Kept in "paste-keys.json" in the configuration folder:
//   {"applications": [{"window_class": "Foot", "paste_keys": "ctrl+shift+v"}]}
#pragma once

#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/platform.h"

namespace corvella {

inline constexpr std::string_view kPasteKeysFile = "paste-keys.json";

// "ctrl+v", "ctrl+shift+v", "shift+insert".
std::string_view paste_keys_name(platform::PasteKeystroke keystroke);
std::optional<platform::PasteKeystroke> paste_keys_from_name(std::string_view name);
// How a person reads it in the log: "Ctrl+V", "Ctrl+Shift+V", "Shift+Insert".
std::string_view paste_keys_label(platform::PasteKeystroke keystroke);

// The rules as the file and the settings page hold them.
nlohmann::json paste_rules_to_json(const std::vector<platform::PasteRule>& rules);
// Fails, naming the entry, on anything but the shape above.
Result<std::vector<platform::PasteRule>> paste_rules_from_json(const nlohmann::json& value);

// Reads the file without the lock (a change replaces it whole): a missing
// file is no rules; an unreadable or malformed one is an error.
[[nodiscard]] Result<std::vector<platform::PasteRule>> read_paste_rules(const std::filesystem::path& file);

// The file, read for every paste (from the paste worker) and changed by the
// settings page (main thread); one lock serialises both.
class PasteKeySettings {
 public:
  // Unconfigured (no configuration folder): reads nothing, changes fail.
  PasteKeySettings() = default;
  explicit PasteKeySettings(std::filesystem::path file) : file_(std::move(file)) {}

  // A missing file is no rules; an unreadable or malformed one is an error.
  [[nodiscard]] Result<std::vector<platform::PasteRule>> read() const;
  // Adds the class or replaces its keystroke (same class without regard to case).
  [[nodiscard]] Status add(const std::string& window_class, platform::PasteKeystroke keystroke) const;
  // Removing a class that is not there is no error.
  [[nodiscard]] Status remove(const std::string& window_class) const;
  const std::filesystem::path& file() const { return file_; }

 private:
  [[nodiscard]] Result<std::vector<platform::PasteRule>> read_locked() const;
  [[nodiscard]] Status write_locked(const std::vector<platform::PasteRule>& rules) const;

  std::filesystem::path file_;
  mutable std::mutex mutex_;
};

}  // namespace corvella
