/*
 * Converts a list of window classes and paste keystrokes to JSON and back, and keeps it in a file.
 * Names for the file and labels for the log come from one table. Parsing is all or nothing: one
 * bad entry rejects the whole list. Adding and removing hold the mutex across read, change and
 * write, so two changes through the same object cannot overwrite each other, and a read that
 * returns an error ends the change before anything is written. The free reading function takes no
 * lock and relies on the file being replaced whole.
 */
#include "shell/panel/paste_keys_settings.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <system_error>

#include "shell/panel/settings_file.h"

namespace corvella {

namespace {

using platform::PasteKeystroke;

struct KeystrokeNames {
  PasteKeystroke keystroke;
  std::string_view name, label;
};
// The names are stored in the settings file and matched exactly, case included, so renaming one
// makes files that already use it fail to parse.
constexpr KeystrokeNames kNames[] = {
    {PasteKeystroke::control_v, "ctrl+v", "Ctrl+V"},
    {PasteKeystroke::control_shift_v, "ctrl+shift+v", "Ctrl+Shift+V"},
    {PasteKeystroke::shift_insert, "shift+insert", "Shift+Insert"},
};

// Longest window class accepted; WM_CLASS names are short words.
constexpr std::size_t kMaxClassLength = 200;

bool same_class(std::string_view a, std::string_view b) {
  // The sizes are compared first because this form of std::equal would read past the end of a
  // shorter b. The unsigned char parameters keep bytes above 0x7f from reaching tolower as
  // negative values, which is undefined.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

Status check_class(std::string_view window_class) {
  if (window_class.empty()) return Error{"a window class cannot be empty"};
  if (window_class.size() > kMaxClassLength) return Error{"a window class is at most 200 characters long"};
  for (unsigned char c : window_class) {
    // 0x21 is the first code after the space. Bytes from 0x80 up pass, so UTF-8 names are
    // accepted.
    if (c < 0x21 || c == 0x7f) return Error{"a window class has no spaces or control characters"};
  }
  return {};
}

}  // namespace

std::string_view paste_keys_name(PasteKeystroke keystroke) {
  for (const auto& entry : kNames) {
    if (entry.keystroke == keystroke) return entry.name;
  }
  return "ctrl+v";
}

std::string_view paste_keys_label(PasteKeystroke keystroke) {
  for (const auto& entry : kNames) {
    if (entry.keystroke == keystroke) return entry.label;
  }
  return "Ctrl+V";
}

std::optional<PasteKeystroke> paste_keys_from_name(std::string_view name) {
  for (const auto& entry : kNames) {
    if (entry.name == name) return entry.keystroke;
  }
  return std::nullopt;
}

nlohmann::json paste_rules_to_json(const std::vector<platform::PasteRule>& rules) {
  nlohmann::json applications = nlohmann::json::array();
  for (const auto& rule : rules) {
    applications.push_back({{"window_class", rule.window_class}, {"paste_keys", paste_keys_name(rule.keystroke)}});
  }
  return {{"applications", applications}};
}

Result<std::vector<platform::PasteRule>> paste_rules_from_json(const nlohmann::json& value) {
  // The order of the tests matters: indexing a const JSON object by a key it lacks is undefined,
  // so contains comes before each lookup, here and for the entries below.
  if (!value.is_object() || !value.contains("applications") || !value["applications"].is_array()) {
    return Error{"the paste keys settings need an \"applications\" list"};
  }
  std::vector<platform::PasteRule> rules;
  int index = 0;
  for (const auto& entry : value["applications"]) {
    // Incremented before use, so the first entry is reported as entry 1.
    const std::string where = "entry " + std::to_string(++index) + " of the paste keys settings";
    if (!entry.is_object() || !entry.contains("window_class") || !entry["window_class"].is_string() ||
        !entry.contains("paste_keys") || !entry["paste_keys"].is_string()) {
      return Error{where + " needs \"window_class\" and \"paste_keys\" texts"};
    }
    const auto& window_class = entry["window_class"].get_ref<const std::string&>();
    if (auto checked = check_class(window_class); !checked) return Error{where + ": " + checked.error().message};
    auto keystroke = paste_keys_from_name(entry["paste_keys"].get_ref<const std::string&>());
    if (!keystroke) return Error{where + ": paste keys are ctrl+v, ctrl+shift+v or shift+insert"};
    rules.push_back({window_class, *keystroke});
  }
  return rules;
}

// The lock is taken here and not in read_locked, because add and remove already hold this
// non-recursive mutex when they read.
Result<std::vector<platform::PasteRule>> PasteKeySettings::read() const {
  std::lock_guard lock(mutex_);
  return read_locked();
}

Result<std::vector<platform::PasteRule>> read_paste_rules(const std::filesystem::path& file) {
  if (file.empty()) return std::vector<platform::PasteRule>{};
  std::error_code error;
  if (!std::filesystem::exists(file, error)) return std::vector<platform::PasteRule>{};
  std::ifstream in(file, std::ios::binary);
  if (!in) return Error{"cannot read " + file.string()};
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions off, a syntax error gives a discarded value. An empty file ends there too, so
  // it is an error, unlike a missing one.
  nlohmann::json value = nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return Error{file.string() + " is not JSON; fix or delete it"};
  auto rules = paste_rules_from_json(value);
  if (!rules) return Error{file.string() + ": " + rules.error().message};
  return rules;
}

Result<std::vector<platform::PasteRule>> PasteKeySettings::read_locked() const { return read_paste_rules(file_); }

Status PasteKeySettings::write_locked(const std::vector<platform::PasteRule>& rules) const {
  // Written beside and renamed, so the paste worker never reads half a file.
  return write_settings_file(file_, paste_rules_to_json(rules), "the paste keys");
}

Status PasteKeySettings::add(const std::string& window_class, PasteKeystroke keystroke) const {
  // The same check runs when the file is parsed, so a class refused here could otherwise be saved
  // and then make every later read fail.
  if (auto checked = check_class(window_class); !checked) return checked;
  std::lock_guard lock(mutex_);
  auto rules = read_locked();
  if (!rules) return rules.error();
  auto it = std::find_if(rules->begin(), rules->end(),
                         [&](const platform::PasteRule& rule) { return same_class(rule.window_class, window_class); });
  if (it != rules->end()) {
    // The new spelling replaces the old one in place: adding "foot" where "Foot" is stored leaves
    // one entry, "foot", at the same position.
    it->window_class = window_class;
    it->keystroke = keystroke;
  } else {
    rules->push_back({window_class, keystroke});
  }
  return write_locked(*rules);
}

Status PasteKeySettings::remove(const std::string& window_class) const {
  std::lock_guard lock(mutex_);
  auto rules = read_locked();
  if (!rules) return rules.error();
  // Drops every entry that matches, since parsing lets a file list the same class more than once.
  std::erase_if(*rules, [&](const platform::PasteRule& rule) { return same_class(rule.window_class, window_class); });
  return write_locked(*rules);
}

}  // namespace corvella
