/*
 * Builds the shell command that toggles the panel and hands it, with a key, to the platform's
 * desktop keybinding calls. Following a changed key goes through the same set-up call, but only
 * after an existing binding is found, so changing the key creates no new desktop shortcut. The
 * description for the settings window looks up that same binding and reports a failure as a field,
 * not as an error. Nothing is remembered between calls.
 */
#include "shell/panel/desktop_shortcut.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace corvella {

namespace {

// Quoted as the desktop splits its command (a shell's words), so a path with spaces stays one word.
std::string shell_word(const std::string& word) {
  // An empty word is not plain: left bare it would vanish from the command, so it comes out as a
  // pair of quotes.
  const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '.' || c == '_' || c == '-' || c == '+';
  });
  if (plain) return word;
  std::string result = "'";
  // Single quotes keep everything literal except a single quote, so each one closes the string,
  // adds an escaped quote and reopens it: it's becomes 'it'\''s'.
  for (char c : word) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return result + "'";
}

bool same_letters(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

nlohmann::json text_or_null(const std::string& text) { return text.empty() ? nlohmann::json(nullptr) : nlohmann::json(text); }

}  // namespace

std::string toggle_panel_command(const std::filesystem::path& executable, const Environment& env) {
  std::string program = executable.empty() ? std::string("corvella") : shell_word(executable.string());
  std::string command = program + " --toggle-panel";
  // With the variable set to /tmp/my cfg and no executable path, the result is env
  // XDG_CONFIG_HOME='/tmp/my cfg' corvella --toggle-panel.
  if (auto config = env.get("XDG_CONFIG_HOME"); config && !config->empty()) {
    command = "env XDG_CONFIG_HOME=" + shell_word(*config) + " " + command;
  }
  return command;
}

bool gnome_session(const Environment& env) {
  auto desktop = env.get("XDG_CURRENT_DESKTOP");
  if (!desktop) return false;
  // A colon-separated list; compared without regard to case.
  std::string_view rest = *desktop;
  while (true) {
    const auto colon = rest.find(':');
    // When no colon is left, substr takes the whole rest, so the last or only entry is still
    // compared before the loop gives up.
    if (same_letters(rest.substr(0, colon), "GNOME")) return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

Result<platform::DesktopKeybinding> set_up_desktop_shortcut(platform::Platform& platform, const Environment& env,
                                                            const platform::Shortcut& shortcut) {
  return platform.set_desktop_keybinding(shortcut, toggle_panel_command(platform.current_executable(), env));
}

Status follow_desktop_shortcut(platform::Platform& platform, const Environment& env, const platform::Shortcut& shortcut) {
  auto found = platform.find_desktop_keybinding();
  if (!found || !found->has_value()) return {};
  if (auto set = set_up_desktop_shortcut(platform, env, shortcut); !set) {
    return Error{"GNOME's shortcut for the panel still has the old key: " + set.error().message};
  }
  return {};
}

nlohmann::json describe_desktop_shortcut(const platform::Platform& platform, const Environment& env) {
  // All keys exist from the start, so the early returns below still give the full shape.
  nlohmann::json described = {{"gnome", gnome_session(env)}, {"binding", nullptr}, {"place", nullptr},
                              {"command", nullptr}, {"problem", nullptr}};
  auto found = platform.find_desktop_keybinding();
  if (!found) {
    described["problem"] = found.error().message;
    return described;
  }
  if (!found->has_value()) return described;
  described["binding"] = (*found)->accelerator;
  described["place"] = (*found)->place;
  described["command"] = text_or_null((*found)->command);
  return described;
}

}  // namespace corvella
