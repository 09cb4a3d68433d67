// One instance per user and profile on the session bus. The owner of the
// name answers hand-overs from a thread of its own, so a second start is
// answered at once even while this process opens its library or is busy;
// the command lines then wait for the main loop.
#pragma once

#include <gio/gio.h>

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace corvella::platform {

class SessionInstance {
 public:
  using Handler = std::function<void(const std::vector<std::string>& arguments)>;

  SessionInstance() = default;
  ~SessionInstance();
  SessionInstance(const SessionInstance&) = delete;
  SessionInstance& operator=(const SessionInstance&) = delete;

  InstanceClaim claim(const InstanceRequest& request);
  // Main thread: command lines go to the handler on the main loop, those
  // that arrived earlier first.
  void set_handler(Handler handler);
  // Once quitting, a hand-over is refused so the second start waits for the
  // name to be free instead of handing its arguments to a closing process.
  void stop_accepting();

  // The bus thread's entry point (called from the C callback).
  void handle_command_line(GDBusMethodInvocation* invocation, GVariant* parameters);
  // The main loop's entry point: hands the waiting command lines over.
  void deliver();

 private:
  [[nodiscard]] bool serve(GDBusConnection* bus, std::string& reason);
  void stop_serving();
  void schedule_delivery_locked();

  GDBusConnection* bus_ = nullptr;              // kept while this process owns the name
  GDBusConnection* bus_for_serving_ = nullptr;  // the connection the object is registered on
  GMainContext* context_ = nullptr;  // the bus thread's
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
  guint registration_ = 0;

  std::mutex mutex_;
  std::deque<std::vector<std::string>> waiting_;
  Handler handler_;
  guint delivery_source_ = 0;
  bool accepting_ = true;
};

}  // namespace corvella::platform
