// Fills prompt bodies on a worker of its own: a long body holds neither the
// main thread (every window) nor the database worker (every store call).
#pragma once

#include <functional>
#include <map>
#include <string>

#include "common/serial_worker.h"
#include "platform/platform.h"
#include "shell/bridge/command_result.h"

namespace corvella {

class PlaceholderFiller {
 public:
  using Reply = std::function<void(CommandResult)>;
  using Values = std::map<std::string, std::string, std::less<>>;

  explicit PlaceholderFiller(platform::Platform& platform);
  // stop().
  ~PlaceholderFiller();
  PlaceholderFiller(const PlaceholderFiller&) = delete;
  PlaceholderFiller& operator=(const PlaceholderFiller&) = delete;

  // Answers on their way are dropped, a fill still queued runs and is
  // dropped too, and a fill asked for later is refused. Idempotent.
  void stop();

  // On the main thread. Parses and fills `body` on the worker with the local
  // time and `values`; the clipboard is read (on the main thread, where its
  // owner answers) only when the body asks for it. `reply` gets, once and on
  // the main thread, {"fields": [{"name", "default"}...], "text",
  // "cursor_from_end"} or why there is no text.
  void fill(std::string body, Values values, Reply reply);

  // Nothing queued and nothing running (tests wait for it).
  bool idle() const { return worker_.idle(); }

 private:
  platform::Platform& platform_;
  // Ends before the worker stops: nothing it answers runs after that.
  Lifetime lifetime_;
  // Last: it stops first, while everything its tasks use is still there.
  SerialWorker worker_;
};

}  // namespace corvella
