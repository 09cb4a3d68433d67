/*
 * Guards one shared string with a mutex, so a writer and a reader on different threads each see a
 * whole value.
 */
#include "shell/panel/previous_app.h"

namespace corvella {

PreviousApp PREVIOUS_APP;  // NOLINT

void record_previous_app(std::string window_id) {
  std::lock_guard lock(PREVIOUS_APP.mutex);
  PREVIOUS_APP.value = std::move(window_id);
}

std::string copy_previous_app() {
  std::lock_guard lock(PREVIOUS_APP.mutex);
  return PREVIOUS_APP.value;
}

}  // namespace corvella
