/*
 * Wraps an event name and its payload as JSON text without an id, unlike a call's answer, and
 * sends it to one page or to the page of each listed window that exists.
 */
#include "shell/bridge/events.h"

#include "shell/app/windows.h"

namespace corvella {

namespace {

// Invalid UTF-8 in the payload is replaced, since a strict dump would throw.
std::string event_message(std::string_view event, const nlohmann::json& payload) {
  return nlohmann::json{{"event", event}, {"payload", payload}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

void Events::emit(std::string_view event, const nlohmann::json& payload) {
  const std::string message = event_message(event, payload);
  for (const auto& definition : window_table()) {
    if (platform_.has_window(definition.label)) platform_.send_to_page(definition.label, message);
  }
}

void Events::emit_to(std::string_view label, std::string_view event, const nlohmann::json& payload) {
  platform_.send_to_page(label, event_message(event, payload));
}

}  // namespace corvella
