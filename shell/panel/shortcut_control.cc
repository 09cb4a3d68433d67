/*
 * Holds one shortcut and carries it to three places: the platform's key grab, the settings file
 * and the desktop's own keybinding. start() comes first, as it stores the handler that change()
 * passes on with each later grab. shortcut_, grabbed_ and problem_ take the outcome to describe()
 * and tray_tooltip(); start() keeps the chosen shortcut there even when its grab is refused.
 */
#include "shell/panel/shortcut_control.h"

#include "shell/panel/desktop_shortcut.h"
#include "shell/panel/shortcut_settings.h"

namespace corvella {

namespace {

// Comparing the written names covers the four modifiers and the key, since shortcut_name puts all
// five into the text.
bool same(const platform::Shortcut& a, const platform::Shortcut& b) { return shortcut_name(a) == shortcut_name(b); }


}  // namespace

platform::Shortcut default_shortcut() { return {.super = true, .alt = true, .control = false, .shift = false, .key = 'p'}; }

ShortcutControl::ShortcutControl(platform::Platform& platform, std::filesystem::path file, Environment env)
    : platform_(platform), file_(std::move(file)), env_(std::move(env)), shortcut_(default_shortcut()) {}

Status ShortcutControl::start(std::function<void(platform::KeyState)> handler) {
  handler_ = std::move(handler);
  auto chosen = read_shortcut_file(file_, default_shortcut());
  std::string file_problem;
  if (chosen) {
    shortcut_ = *chosen;
  } else {
    // shortcut_ still holds the default from the constructor, and the grab below goes ahead with
    // it.
    file_problem = chosen.error().message + "; using " + shortcut_label(default_shortcut());
  }
  if (auto grabbed = platform_.grab_shortcut(shortcut_, handler_); !grabbed) {
    grabbed_ = false;
    problem_ = grabbed.error().message;
    return Error{file_problem.empty() ? problem_ : file_problem + ". " + problem_};
  }
  grabbed_ = true;
  problem_.clear();
  if (!file_problem.empty()) return Error{file_problem};
  return {};
}

Status ShortcutControl::change(const platform::Shortcut& shortcut) {
  // Choosing the held combination again only rewrites the file, which also replaces one that
  // start() could not use. Without a grab, the same combination goes on to try the grab again.
  if (grabbed_ && same(shortcut, shortcut_)) return write_shortcut_file(file_, shortcut);
  // The platform replaces its grab only once the new one holds.
  if (auto grabbed = platform_.grab_shortcut(shortcut, handler_); !grabbed) {
    return grabbed.error();
  }
  shortcut_ = shortcut;
  grabbed_ = true;
  problem_.clear();
  // The new combination is already grabbed and in shortcut_, so a failed write is reported without
  // undoing it. The desktop's shortcut follows only after a successful save.
  if (auto written = write_shortcut_file(file_, shortcut); !written) return written;
  return follow_desktop_shortcut(platform_, env_, shortcut);
}

Result<nlohmann::json> ShortcutControl::set_up_desktop_shortcut() {
  // Qualified because the member of the same name hides the free function inside the class.
  if (auto set = corvella::set_up_desktop_shortcut(platform_, env_, shortcut_); !set) return set.error();
  return describe();
}

Result<nlohmann::json> ShortcutControl::remove_desktop_shortcut() {
  if (auto removed = platform_.remove_desktop_keybinding(); !removed) return removed.error();
  return describe();
}

std::string ShortcutControl::tray_tooltip(std::string_view product) const {
  std::string text(product);
  // On its own line: a tooltip is as wide as its longest line, and the
  // product's name alone keeps it narrow near the screen's edge.
  if (!grabbed_) text += "\n" + problem_ + ": choose another shortcut in Settings";
  return text;
}

nlohmann::json ShortcutControl::describe() const {
  const platform::ShortcutRoute route = platform_.shortcut_route();
  const char* path = route.path == platform::ShortcutPath::portal     ? "portal"
                     : route.path == platform::ShortcutPath::key_grab ? "x11"
                                                                      : "none";
  return {{"shortcut", shortcut_name(shortcut_)},
          {"label", shortcut_label(shortcut_)},
          {"problem", problem_.empty() ? nlohmann::json(nullptr) : nlohmann::json(problem_)},
          {"path", path},
          {"trigger", route.trigger.empty() ? nlohmann::json(nullptr) : nlohmann::json(route.trigger)},
          {"pathProblem", route.problem.empty() ? nlohmann::json(nullptr) : nlohmann::json(route.problem)},
          {"desktop", describe_desktop_shortcut(platform_, env_)}};
}

}  // namespace corvella
