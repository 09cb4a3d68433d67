// Launch at login as the settings page sees it: the platform's login item
// for this program, once the autostart service has made it.
#pragma once

#include <memory>
#include <string_view>

#include "common/result.h"
#include "platform/platform.h"

namespace corvella {

// The one extra argument the login start passes: start without a window.
inline constexpr std::string_view kHiddenArgument = "--hidden";

class Autostart {
 public:
  // Before the service has run: off, and every change answers why.
  Autostart() = default;
  explicit Autostart(std::unique_ptr<platform::LoginItem> item) : item_(std::move(item)) {}

  // The item is registered (any failure counts as off).
  bool enabled() const { return item_ && item_->enabled(); }
  // Registers or removes it; the error is the system's own text.
  [[nodiscard]] Status set(bool enabled) const {
    if (!item_) return Error{"launch at login is not set up yet"};
    return item_->set(enabled);
  }

 private:
  std::unique_ptr<platform::LoginItem> item_;
};

}  // namespace corvella
