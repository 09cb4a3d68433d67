// The end of a GNOME session (org.gnome.SessionManager on the session bus):
// the app registers as a client, says yes when asked whether the session may
// end, quits through the shell when it ends, and answers once it is ready
// to go. Without that service nothing happens (SIGTERM still ends the app).
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>

namespace corvella::platform {

class SessionClient {
 public:
  SessionClient() = default;
  ~SessionClient();
  SessionClient(const SessionClient&) = delete;
  SessionClient& operator=(const SessionClient&) = delete;

  // Registers in the background; on_end runs on the main thread when the
  // session ends or the manager asks the client to stop.
  void start(std::string app_id, std::function<void()> on_end, std::function<void(const std::string&)> diagnostic);
  // The app is about to exit: a session that is ending may go on.
  void confirm_end();

  // Entry points of the C callbacks.
  void registered(GDBusConnection* bus, const std::string& client_path);
  void handle_signal(const std::string& member);
  void diagnostic(const std::string& line) const {
    if (diagnostic_) diagnostic_(line);
  }
  const std::string& app_id() const { return app_id_; }
  GCancellable* cancellable() const { return cancellable_; }

 private:
  void respond(bool may_end);

  std::string app_id_;
  std::function<void()> on_end_;
  std::function<void(const std::string&)> diagnostic_;
  GCancellable* cancellable_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  std::string client_path_;
  guint subscription_ = 0;
  bool ending_ = false;
};

}  // namespace corvella::platform
