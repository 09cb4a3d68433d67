/*
 * Decides whether this process becomes the primary instance, hands its command line to the one
 * that is, or runs alone. claim() first exports the D-Bus object through serve(), then alternates
 * between requesting the name and calling CommandLine on its owner until one succeeds or the time
 * box ends. In the primary, hand-overs arrive on the bus thread, are queued under mutex_, and
 * reach the handler through an idle source on the main loop. stop_serving() ends that thread and
 * must run before the connection is released.
 */
#include "platform/gtk/gtk_instance.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace corvella::platform {

namespace {

constexpr char kObjectPath[] = "/app/corvella/desktop/Instance";
constexpr char kInterface[] = "app.corvella.desktop.Instance";
constexpr char kQuittingError[] = "app.corvella.desktop.Error.Quitting";
constexpr char kIntrospection[] =
    "<node><interface name='app.corvella.desktop.Instance'>"
    "<method name='CommandLine'><arg type='as' name='arguments' direction='in'/></method>"
    "</interface></node>";
// RequestName's flag and answers, as the bus daemon defines them.
constexpr guint32 kDoNotQueue = 4;
// Since queueing is declined, a name held by another process brings a code other than these two,
// which sends claim() on to the hand-over.
constexpr guint32 kPrimaryOwner = 1;
constexpr guint32 kAlreadyOwner = 4;
// Between asking a quitting (or just gone) owner and asking for the name again.
constexpr auto kRetryPause = std::chrono::milliseconds(50);

// Frees the error when it leaves scope. GLib wants a null GError before each call, so claim()
// makes new ones on every pass of its loop.
struct ErrorText {
  GError* error = nullptr;
  ~ErrorText() { g_clear_error(&error); }
  std::string text() const { return error ? error->message : "unknown error"; }
};

GDBusInterfaceInfo* interface_info() {
  // Parsed once; kept for the process's life, as GDBus keeps registrations.
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  return node->interfaces[0];
}

// Runs on the bus thread; data is the SessionInstance passed at registration.
void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
                    GDBusMethodInvocation* invocation, gpointer data) {
  if (g_strcmp0(method, "CommandLine") != 0) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
    return;
  }
  static_cast<SessionInstance*>(data)->handle_command_line(invocation, parameters);
}

const GDBusInterfaceVTable kVTable = {on_method_call, nullptr, nullptr, {}};

gboolean on_stop_loop(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

gboolean on_deliver(gpointer data) {
  static_cast<SessionInstance*>(data)->deliver();
  return G_SOURCE_REMOVE;
}

// The owner is gone, going, or not there yet: worth asking for the name again.
bool owner_gone(const GError* error) {
  // NO_REPLY belongs here because the bus also sends it when the owner disconnects before
  // answering.
  if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY)) {
    return true;
  }
  // GDBus has no error code for the application's own error, so it is recognised by its D-Bus
  // name. A local error has no such name and gives null, which g_strcmp0 accepts.
  gchar* remote = g_dbus_error_get_remote_error(error);
  const bool quitting = g_strcmp0(remote, kQuittingError) == 0;
  g_free(remote);
  return quitting;
}

// Narrower than owner_gone(): a quitting or silent owner still counts as an owner here.
bool nobody_owns(const GError* error) {
  return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
}

}  // namespace

// The bus thread is joined first, so no hand-over can schedule another delivery after the pending
// one, which points at this object, is removed.
SessionInstance::~SessionInstance() {
  stop_serving();
  {
    std::lock_guard lock(mutex_);
    if (delivery_source_) g_source_remove(delivery_source_);
    delivery_source_ = 0;
  }
  if (bus_) g_object_unref(bus_);
}

InstanceClaim SessionInstance::claim(const InstanceRequest& request) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + request.time_box;
  // Every call gets only what is left of the time box. The lower bound matters because GDBus reads
  // -1 as its default timeout: 300 ms past the deadline gives 1, not -300.
  auto remaining_ms = [&] {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<gint>(std::clamp<long long>(left, 1, G_MAXINT));
  };
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", static_cast<double>(request.time_box.count()) / 1000.0);
  ErrorText error;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error.error);
  if (!bus) {
    return {InstanceRole::alone, "no session bus (" + error.text() + "); running without the one-instance check"};
  }
  // Losing the bus must not end the application (GDBus raises SIGTERM by default).
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  // Unregistering needs the connection, so serving stops before the reference is dropped.
  auto give_up = [&](InstanceClaim claim) {
    stop_serving();
    g_object_unref(bus);
    return claim;
  };
  // The object is exported before the name is requested; otherwise a second start could find an
  // owner that has no object to call.
  if (request.start_if_none) {
    std::string reason;
    if (!serve(bus, reason)) return give_up({InstanceRole::alone, reason});
  }
  // Holds pointers into request.arguments, ended by the null that the "^as" format needs.
  std::vector<const gchar*> strv;
  for (const auto& argument : request.arguments) strv.push_back(argument.c_str());
  strv.push_back(nullptr);
  while (true) {
    if (request.start_if_none) {
      ErrorText asked;
      GVariant* answer = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", request.name.c_str(), kDoNotQueue), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
          remaining_ms(), nullptr, &asked.error);
      if (!answer) {
        return give_up({InstanceRole::alone, "the session bus did not give the name " + request.name + " (" +
                                                 asked.text() + "); running without the one-instance check"});
      }
      guint32 code = 0;
      g_variant_get(answer, "(u)", &code);
      g_variant_unref(answer);
      if (code == kPrimaryOwner || code == kAlreadyOwner) {
        // The reference moves to bus_ and the bus thread keeps running, so give_up() is not used
        // on this path.
        bus_ = bus;
        return {InstanceRole::primary, ""};
      }
    }
    ErrorText handed;
    GVariant* answer = g_dbus_connection_call_sync(bus, request.name.c_str(), kObjectPath, kInterface, "CommandLine",
                                                   g_variant_new("(^as)", strv.data()), nullptr,
                                                   G_DBUS_CALL_FLAGS_NO_AUTO_START, remaining_ms(), nullptr,
                                                   &handed.error);
    if (answer) {
      g_variant_unref(answer);
      return give_up({InstanceRole::handed_over, ""});
    }
    // Without start_if_none the name is never requested. A quitting owner is still asked again
    // until it is gone, and then this reports none_running.
    if (!request.start_if_none && nobody_owns(handed.error)) return give_up({InstanceRole::none_running, ""});
    const bool timed_out = g_error_matches(handed.error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
    // Retries only when the pause ends before the deadline: with 40 ms left, a 50 ms pause no
    // longer fits and the claim gives up.
    if (!timed_out && owner_gone(handed.error) && Clock::now() + kRetryPause < deadline) {
      std::this_thread::sleep_for(kRetryPause);
      continue;
    }
    if (timed_out || owner_gone(handed.error)) {
      return give_up({InstanceRole::alone, "the running Corvella (" + request.name + " on the session bus) did not " +
                                               "answer within " + std::string(seconds) + " s; starting anyway"});
    }
    return give_up({InstanceRole::alone, "the running Corvella (" + request.name + ") refused the hand-over (" +
                                             handed.text() + "); starting anyway"});
  }
}

// On failure the context and loop stay set; the caller's give_up() frees them through
// stop_serving().
bool SessionInstance::serve(GDBusConnection* bus, std::string& reason) {
  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  // Method calls are dispatched to the context current at registration: the bus thread's.
  ErrorText error;
  g_main_context_push_thread_default(context_);
  registration_ = g_dbus_connection_register_object(bus, kObjectPath, interface_info(), &kVTable, this, nullptr,
                                                    &error.error);
  g_main_context_pop_thread_default(context_);
  if (!registration_) {
    reason = "cannot offer the one-instance hand-over on the session bus (" + error.text() +
             "); running without it";
    return false;
  }
  // The thread borrows both pointers without references, so stop_serving() must join it before
  // releasing them. Calls that arrive before the loop runs wait in the context.
  thread_ = std::thread([context = context_, loop = loop_] {
    g_main_context_push_thread_default(context);
    g_main_loop_run(loop);
    g_main_context_pop_thread_default(context);
  });
  bus_for_serving_ = bus;
  return true;
}

// May run twice, as after a failed claim() and again in the destructor: the cleared fields turn
// the second run into a no-op.
void SessionInstance::stop_serving() {
  if (registration_) g_dbus_connection_unregister_object(bus_for_serving_, registration_);
  registration_ = 0;
  if (loop_) {
    // Queued on the bus thread's context rather than g_main_loop_quit(): a
    // quit that comes before the thread entered its loop would be lost, and
    // the join would wait for ever.
    GSource* stop = g_idle_source_new();
    // The source holds its own loop reference, released when the source is destroyed.
    g_source_set_callback(stop, on_stop_loop, g_main_loop_ref(loop_), reinterpret_cast<GDestroyNotify>(g_main_loop_unref));
    g_source_attach(stop, context_);
    g_source_unref(stop);
  }
  if (thread_.joinable()) thread_.join();
  if (loop_) g_main_loop_unref(loop_);
  if (context_) g_main_context_unref(context_);
  loop_ = nullptr;
  context_ = nullptr;
}

void SessionInstance::handle_command_line(GDBusMethodInvocation* invocation, GVariant* parameters) {
  gchar** strv = nullptr;
  g_variant_get(parameters, "(^as)", &strv);
  std::vector<std::string> arguments;
  for (gchar** each = strv; each && *each; ++each) arguments.emplace_back(*each);
  g_strfreev(strv);
  {
    // One lock covers the check and the queueing, so stop_accepting() cannot fall between them: a
    // command line is either queued or refused.
    std::lock_guard lock(mutex_);
    if (accepting_) {
      waiting_.push_back(std::move(arguments));
      schedule_delivery_locked();
    }
    if (!accepting_) {
      g_dbus_method_invocation_return_dbus_error(invocation, kQuittingError, "Corvella is quitting");
      return;
    }
  }
  // The reply means queued, not handled, so the second start does not wait for the main loop.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

void SessionInstance::set_handler(Handler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
  schedule_delivery_locked();
}

// Command lines queued before this are still delivered.
void SessionInstance::stop_accepting() {
  std::lock_guard lock(mutex_);
  accepting_ = false;
}

// The caller holds mutex_. At most one idle source is pending: three command lines arriving before
// the main loop turns share one deliver().
void SessionInstance::schedule_delivery_locked() {
  if (!handler_ || waiting_.empty() || delivery_source_) return;
  delivery_source_ = g_idle_add(on_deliver, this);
}

// Takes the queue and a copy of the handler under the lock, then calls it unlocked, so the handler
// may itself call set_handler() or stop_accepting() without deadlock. Clearing delivery_source_
// first lets a command line that arrives meanwhile schedule its own delivery.
void SessionInstance::deliver() {
  std::deque<std::vector<std::string>> arrived;
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    delivery_source_ = 0;
    arrived.swap(waiting_);
    handler = handler_;
  }
  for (const auto& arguments : arrived) handler(arguments);
}

}  // namespace corvella::platform
