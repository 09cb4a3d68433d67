/*
 * Turns a shortcut into text and back, and keeps that text in a JSON file. parse_shortcut accepts
 * what shortcut_name writes for a lower-case letter or digit held with Super, Ctrl or Alt, so a
 * saved choice survives the round trip through the file. Reading checks the JSON shape first and
 * the combination second, and both errors name the file.
 */
#include "shell/panel/shortcut_settings.h"

#include <cctype>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "shell/panel/settings_file.h"

namespace corvella {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // tolower is undefined for negative values other than EOF, which a plain char above 0x7f can be;
  // hence the cast.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Keeps empty parts: "ctrl++k" gives "ctrl", "" and "k", and empty text gives one empty part.
// parse_shortcut refuses an empty part as neither modifier nor key, so a doubled or trailing '+'
// is an error.
std::vector<std::string> split_plus(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t plus = text.find('+', start);
    parts.emplace_back(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    if (plus == std::string_view::npos) return parts;
    start = plus + 1;
  }
}

constexpr const char* kFileKey = "toggle_panel";

}  // namespace

std::string shortcut_name(const platform::Shortcut& shortcut) {
  return std::string(shortcut.super ? "super+" : "") + (shortcut.control ? "ctrl+" : "") + (shortcut.alt ? "alt+" : "") +
         (shortcut.shift ? "shift+" : "") + shortcut.key;
}

std::string shortcut_label(const platform::Shortcut& shortcut) {
  return std::string(shortcut.super ? "Super+" : "") + (shortcut.control ? "Ctrl+" : "") + (shortcut.alt ? "Alt+" : "") +
         (shortcut.shift ? "Shift+" : "") + static_cast<char>(std::toupper(static_cast<unsigned char>(shortcut.key)));
}

// "Ctrl+Alt+K" splits into "ctrl", "alt" and "k": two flags are set, the key is 'k', and
// shortcut_name writes it back as "ctrl+alt+k".
Result<platform::Shortcut> parse_shortcut(std::string_view name) {
  const std::string quoted = "'" + std::string(name) + "'";
  platform::Shortcut shortcut;
  std::optional<char> key;
  for (const std::string& part : split_plus(lower(name))) {
    // Points at the flag this part names, or is null for a key. "ctrl" and "control" share a flag,
    // so "ctrl+control+k" is refused as naming control twice.
    bool* modifier = part == "super"                   ? &shortcut.super
                     : part == "ctrl" || part == "control" ? &shortcut.control
                     : part == "alt"                   ? &shortcut.alt
                     : part == "shift"                 ? &shortcut.shift
                                                       : nullptr;
    if (modifier) {
      if (*modifier) return Error{"the shortcut " + quoted + " names " + part + " twice"};
      *modifier = true;
      continue;
    }
    const bool one_key = part.size() == 1 && std::isalnum(static_cast<unsigned char>(part[0]));
    if (!one_key) return Error{"the shortcut " + quoted + " has '" + part + "', which is neither a modifier nor a letter or digit"};
    if (key) return Error{"the shortcut " + quoted + " has more than one key"};
    key = part[0];
  }
  if (!key) return Error{"the shortcut " + quoted + " has no letter or digit"};
  if (!shortcut.super && !shortcut.control && !shortcut.alt) {
    return Error{"the shortcut " + quoted + " needs Super, Ctrl or Alt, or it would take a key from typing"};
  }
  shortcut.key = *key;
  return shortcut;
}

Result<platform::Shortcut> read_shortcut_file(const std::filesystem::path& file, const platform::Shortcut& fallback) {
  std::error_code error;
  if (file.empty() || !std::filesystem::exists(file, error)) return fallback;
  std::ifstream in(file, std::ios::binary);
  if (!in) return Error{"cannot read " + file.string()};
  std::stringstream text;
  text << in.rdbuf();
  const nlohmann::json value = nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  // The order matters: the key is looked up only in an object that contains it, and
  // get<std::string> below would throw on another type.
  if (value.is_discarded() || !value.is_object() || !value.contains(kFileKey) || !value[kFileKey].is_string()) {
    return Error{file.string() + " is not {\"" + kFileKey + "\": \"super+alt+p\"}; fix or delete it"};
  }
  auto shortcut = parse_shortcut(value[kFileKey].get<std::string>());
  if (!shortcut) return Error{file.string() + ": " + shortcut.error().message};
  return shortcut;
}

Status write_shortcut_file(const std::filesystem::path& file, const platform::Shortcut& shortcut) {
  // The file is replaced whole with this one member, so other members it held are dropped.
  return write_settings_file(file, nlohmann::json{{kFileKey, shortcut_name(shortcut)}}, "the shortcut");
}

}  // namespace corvella
