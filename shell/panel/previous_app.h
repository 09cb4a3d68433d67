// PREVIOUS_APP: the window that was in front when the quick-search panel was
// last shown, as the identifier text the paste activates again; empty when
// none was recorded. Written by toggle_spotlight, copied by the paste.
#pragma once

#include <mutex>
#include <string>

namespace corvella {

struct PreviousApp {
  std::mutex mutex;
  std::string value;
};

extern PreviousApp PREVIOUS_APP;  // NOLINT: the one value the panel and the paste share

void record_previous_app(std::string window_id);
std::string copy_previous_app();

}  // namespace corvella
