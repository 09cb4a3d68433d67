// Events from the shell to pages: application events go to every window's
// page, window events only to the page of their window.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "platform/platform.h"

namespace corvella {

inline constexpr std::string_view kSpotlightShownEvent = "spotlight-shown";
inline constexpr std::string_view kOpenNewPromptEvent = "open-new-prompt";
inline constexpr std::string_view kFocusChangedEvent = "focus-changed";
inline constexpr std::string_view kCloseRequestedEvent = "close-requested";
// The library changed behind the app's back (a command on the same file).
inline constexpr std::string_view kLibraryChangedEvent = "library-changed";

class Events {
 public:
  explicit Events(platform::Platform& platform) : platform_(platform) {}

  // To the page of every existing window, visible or hidden.
  void emit(std::string_view event, const nlohmann::json& payload);
  // To one window's page.
  void emit_to(std::string_view label, std::string_view event, const nlohmann::json& payload);

 private:
  platform::Platform& platform_;
};

}  // namespace corvella
