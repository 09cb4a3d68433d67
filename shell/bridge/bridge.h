// The native end of the bridge: parses a page's message, looks its name up in
// the route table, reads the arguments, hands the call to the route's
// executor and sends the answer back to that page.
//
//   page -> native  {"id": n, "cmd": name, "args": {...}}
//   native -> page  {"id": n, "ok": true, "value": v} | {"id": n, "ok": false, "error": text}
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "common/serial_worker.h"
#include "platform/platform.h"
#include "shell/bridge/routes.h"

namespace corvella {

namespace store {
class DbWorker;
}
class UpdaterBridge;

class Bridge {
 public:
  // Without `database`, store routes answer that it is not open; without
  // `updater`, its routes are unknown.
  Bridge(platform::Platform& platform, const RouteTable& routes, store::DbWorker* database,
         UpdaterBridge* updater = nullptr);

  // A message from the page of window `label`. Never throws; a message whose
  // integer id can be read is always answered (a refused one with the reason),
  // one without is dropped with a diagnostic.
  void handle_message(const std::string& label, const std::string& text);

 private:
  std::optional<Error> unavailable(const Route& route) const;
  void dispatch(const std::string& label, const nlohmann::json& id, const Route& route, Job job);
  void answer(const std::string& label, const nlohmann::json& id, const CommandResult& result);

  platform::Platform& platform_;
  const RouteTable& routes_;
  store::DbWorker* database_;
  UpdaterBridge* updater_;
  // Expires with the bridge; answers that arrive later are dropped.
  Lifetime lifetime_;
};

}  // namespace corvella
