#include "platform/gtk/gtk_session.h"

namespace corvella::platform {

namespace {

constexpr char kManager[] = "org.gnome.SessionManager";
constexpr char kManagerPath[] = "/org/gnome/SessionManager";
constexpr char kClientInterface[] = "org.gnome.SessionManager.ClientPrivate";
// The answer that lets the session end goes out as the process exits; a
// manager that does not take it within this time is not waited for.
constexpr int kResponseTimeoutMs = 1000;

void on_registered(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (!answer) {
    // Cancelled: the client is gone. No manager: not a GNOME session.
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    const bool absent = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
    if (!cancelled && !absent) {
      static_cast<SessionClient*>(data)->diagnostic(std::string("cannot register with the session manager: ") +
                                                    error->message);
    }
    g_error_free(error);
    return;
  }
  const gchar* path = nullptr;
  g_variant_get(answer, "(&o)", &path);
  static_cast<SessionClient*>(data)->registered(G_DBUS_CONNECTION(source), path);
  g_variant_unref(answer);
}

void on_client_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* member, GVariant*,
                      gpointer data) {
  static_cast<SessionClient*>(data)->handle_signal(member);
}

}  // namespace

SessionClient::~SessionClient() {
  if (cancellable_) {
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
  }
  if (bus_ && subscription_) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
  if (bus_) g_object_unref(bus_);
}

void SessionClient::start(std::string app_id, std::function<void()> on_end,
                          std::function<void(const std::string&)> diagnostic) {
  if (cancellable_) return;
  app_id_ = std::move(app_id);
  on_end_ = std::move(on_end);
  diagnostic_ = std::move(diagnostic);
  cancellable_ = g_cancellable_new();
  // The bus is the one the instance check connected to; without one there is no session manager.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return;
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  const char* startup_id = g_getenv("DESKTOP_AUTOSTART_ID");
  g_dbus_connection_call(bus, kManager, kManagerPath, kManager, "RegisterClient",
                         g_variant_new("(ss)", app_id_.c_str(), startup_id ? startup_id : ""), G_VARIANT_TYPE("(o)"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, cancellable_, on_registered, this);
  // Handed to the next session manager this one starts, it would be wrong.
  g_unsetenv("DESKTOP_AUTOSTART_ID");
  g_object_unref(bus);
}

void SessionClient::registered(GDBusConnection* bus, const std::string& client_path) {
  bus_ = G_DBUS_CONNECTION(g_object_ref(bus));
  client_path_ = client_path;
  subscription_ = g_dbus_connection_signal_subscribe(bus_, kManager, kClientInterface, nullptr, client_path_.c_str(),
                                                     nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_client_signal, this,
                                                     nullptr);
}

void SessionClient::handle_signal(const std::string& member) {
  if (member == "QueryEndSession") {
    // Nothing to ask the user: edits are stored on the way out.
    respond(true);
    return;
  }
  if (member == "EndSession" || member == "Stop") {
    if (ending_) return;
    ending_ = member == "EndSession";
    diagnostic("The session is ending; quitting");
    if (on_end_) on_end_();
  }
}

void SessionClient::confirm_end() {
  if (!ending_) return;
  ending_ = false;
  respond(true);
}

void SessionClient::respond(bool may_end) {
  if (!bus_) return;
  GError* error = nullptr;
  GVariant* answer = g_dbus_connection_call_sync(bus_, kManager, client_path_.c_str(), kClientInterface,
                                                 "EndSessionResponse", g_variant_new("(bs)", may_end, ""), nullptr,
                                                 G_DBUS_CALL_FLAGS_NO_AUTO_START, kResponseTimeoutMs, nullptr, &error);
  if (answer) {
    g_variant_unref(answer);
    return;
  }
  diagnostic(std::string("the session manager did not take the answer: ") + error->message);
  g_error_free(error);
}

}  // namespace corvella::platform
