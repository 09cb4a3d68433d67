// The native end of the bridge: parses a page's message, routes it to a
// command or a service operation and sends the answer back to that page.
//
//   page -> native  {"id": n, "cmd": name, "args": {...}}
//   native -> page  {"id": n, "ok": true, "value": v} | {"id": n, "ok": false, "error": text}
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "shell/bridge/command_table.h"

namespace corvella {

namespace store {
class DbWorker;
}
class UpdaterBridge;

class Bridge {
 public:
  // `updater` serves `updater.*` and `process.restart`; without it they are unknown.
  Bridge(platform::Platform& platform, const CommandTable& commands, store::DbWorker* database,
         UpdaterBridge* updater = nullptr);

  // A message from the page of window `label`. Never throws; a message whose
  // integer id can be read is always answered (a refused one with the reason),
  // one without is dropped with a diagnostic.
  void handle_message(const std::string& label, const std::string& text);

 private:
  void answer(const std::string& label, const nlohmann::json& id, const CommandResult& result);
  CommandResult window_operation(const std::string& label, std::string_view op, const nlohmann::json& args);
  CommandResult clipboard_operation(std::string_view op, const nlohmann::json& args);

  platform::Platform& platform_;
  const CommandTable& commands_;
  store::DbWorker* database_;
  UpdaterBridge* updater_;
  // Expires with the bridge; answers that arrive later are dropped.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace corvella
