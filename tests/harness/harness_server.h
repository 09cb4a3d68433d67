// The test harness: the real shell and store on the headless desktop, with
// the bridge spoken over HTTP on 127.0.0.1 so browser tests can drive pages.
//
//   GET  /<page path>              the embedded pages
//   POST /invoke?label=L           a bridge call from the page of window L
//   GET  /events?label=L           server-sent events for window L's page
//   GET  /test/state               windows, clipboard, policy, recorded calls
//   POST /test/emit                {"event", "payload"} to every page
//   POST /test/close|focus|fail    drive the headless desktop; fail with {"operation": "store.<op>",
//                                  "message"} makes that store operation fail (empty message: work again)
//   POST /test/displays            {"displays": [{x, y, width, height, scale}], "primary": {...} | null}
//   POST /test/frontmost           {"window": id text} (what the next showing records)
//   POST /test/trust               {"available": bool} (synthetic input)
//   POST /test/shortcut            {"state": "pressed" | "released"}
//   POST /test/tray                {"button", "state", "icon": {x, y, width, height} | null}
//   POST /test/menu                {"id"} through the accelerators, or the tray menu with "tray": true
//   POST /test/clock               {"advance_seconds": n}: moves the store's 'now' forward
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/headless/headless_platform.h"
#include "shell/app/application.h"

namespace corvella::harness {

class HarnessServer {
 public:
  HarnessServer(platform::HeadlessPlatform& platform, Application& app);
  ~HarnessServer();

  // Binds 127.0.0.1:port (0 picks a free port); answers the bound port.
  Result<int> listen(int port);
  void stop();

 private:
  struct Subscriber {
    std::string label;
    std::deque<std::string> queue;
    bool closed = false;
  };

  void routes();
  void on_page_message(const std::string& label, const std::string& message);
  nlohmann::json state() const;
  // The error text injected for this call's store operation, if any.
  std::optional<std::string> injected_store_failure(const std::string& text);
  // Runs task on the main thread and waits for it.
  void on_main(std::function<void()> task);

  platform::HeadlessPlatform& platform_;
  Application& app_;
  httplib::Server server_;
  std::thread thread_;

  std::mutex mutex_;
  std::condition_variable events_ready_;
  std::int64_t next_call_ = 1;
  std::map<std::int64_t, std::promise<nlohmann::json>> pending_;
  std::map<std::string, std::string> store_failures_;  // "store.<op>" -> error text
  std::vector<std::shared_ptr<Subscriber>> subscribers_;
  bool stopping_ = false;
};

}  // namespace corvella::harness
