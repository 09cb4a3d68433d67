// The quick-search panel's global shortcut as held now: the user's choice,
// whether the desktop let us grab it, and changing it from the settings.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/environment.h"
#include "common/result.h"
#include "platform/platform.h"

namespace corvella {

class ShortcutControl {
 public:
  // file: where the choice is kept (empty without a configuration folder);
  // env: the session (which desktop, which profile) for the desktop's own shortcut.
  ShortcutControl(platform::Platform& platform, std::filesystem::path file, Environment env = Environment::process());

  // Reads the user's choice and grabs it. A combination another program
  // holds, or a broken file, does not stop the app: the problem is kept for
  // the settings window and the tray, and answered here for the log.
  [[nodiscard]] Status start(std::function<void(platform::KeyState)> handler);

  // Grabs the new combination; only then is the old one released and the
  // choice saved. A refused grab leaves everything as it was.
  [[nodiscard]] Status change(const platform::Shortcut& shortcut);

  // The desktop's own shortcut (GNOME's custom one) on the chosen key, set up
  // or removed at the user's request; answers describe() afterwards.
  [[nodiscard]] Result<nlohmann::json> set_up_desktop_shortcut();
  [[nodiscard]] Result<nlohmann::json> remove_desktop_shortcut();

  const platform::Shortcut& shortcut() const { return shortcut_; }
  bool grabbed() const { return grabbed_; }
  // Why the chosen combination is not grabbed; empty when it is.
  const std::string& problem() const { return problem_; }
  // {"shortcut": "super+alt+p", "label": "Super+Alt+P", "problem": null | text,
  //  "path": "x11" | "portal" | "none", "trigger": null | text, "pathProblem": null | text,
  //  "desktop": describe_desktop_shortcut()}
  nlohmann::json describe() const;
  // What the tray icon's tooltip says: the product, and the problem while
  // there is one.
  std::string tray_tooltip(std::string_view product) const;

 private:
  platform::Platform& platform_;
  std::filesystem::path file_;
  Environment env_;
  std::function<void(platform::KeyState)> handler_;
  platform::Shortcut shortcut_;
  bool grabbed_ = false;
  std::string problem_;
};

// The default, Super+Alt+P.
platform::Shortcut default_shortcut();

}  // namespace corvella
