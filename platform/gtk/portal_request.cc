/*
 * Sends method calls to the desktop portal over D-Bus and turns whatever happens into one call of
 * the caller's done. A portal request is answered twice, by the method's reply and by a later
 * Response signal, so request() subscribes to the signal, starts a timer and only then makes the
 * call. These three share one Pending, and the first to reach Pending::finish decides the outcome.
 * call() needs no such sharing, since there the reply is the whole answer, and interface_version()
 * is a property read built on it.
 */
#include "platform/gtk/portal_request.h"

#include <atomic>

namespace corvella::platform::portal {

namespace {

// Cuts to tenths and leaves out a zero tenth: 3000 ms gives "3 s", 1500 ms gives "1.5 s" and 1250
// ms gives "1.2 s".
std::string seconds_text(std::chrono::milliseconds time_box) {
  const auto tenths = time_box.count() / 100;
  return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "") + " s";
}

// One request in flight: answered once, by the Response, the time box or a
// failed call, whichever comes first.
struct Pending {
  GDBusConnection* bus = nullptr;
  std::string what;
  std::chrono::milliseconds time_box{};
  std::function<void(Result<Response>)> done;
  guint subscription = 0;
  guint timer = 0;
  bool answered = false;

  // Marks the request answered first, so a later Response, timeout or call error returns at once.
  // Callers hold their own PendingRef, because dropping the subscription and the timer releases
  // theirs. done is moved out and run last, so what it captured is freed here even if the call
  // still holds this Pending.
  void finish(Result<Response> outcome) {
    if (answered) return;
    answered = true;
    if (subscription) g_dbus_connection_signal_unsubscribe(bus, subscription);
    subscription = 0;
    if (timer) g_source_remove(timer);
    timer = 0;
    auto callback = std::move(done);
    if (callback) callback(std::move(outcome));
  }
};

// Held by the signal subscription, the timer and the call; freed after all three let go.
using PendingRef = std::shared_ptr<Pending>;

// Frees one holder's heap-allocated shared_ptr; the Pending itself goes with the last of them.
void release_ref(gpointer data) { delete static_cast<PendingRef*>(data); }

}  // namespace

// The portal builds the same path from the caller's unique name, without its colon and with dots
// as underscores: ":1.42" and token "corvella_bind_3" give
// "/org/freedesktop/portal/desktop/request/1_42/corvella_bind_3".
std::string request_path(GDBusConnection* bus, const std::string& token) {
  std::string sender = g_dbus_connection_get_unique_name(bus) ? g_dbus_connection_get_unique_name(bus) : "";
  if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
  for (char& c : sender) {
    if (c == '.') c = '_';
  }
  return std::string(kObjectPath) + "/request/" + sender + "/" + token;
}

// One counter serves all prefixes and starts at 1, so "corvella_shortcuts_1" may be followed by
// "corvella_bind_2".
std::string next_token(const std::string& prefix) {
  static std::atomic<unsigned> counter{0};
  return prefix + std::to_string(++counter);
}

std::string describe_code(guint32 code) {
  switch (code) {
    case 0:
      return "0 (done)";
    case 1:
      return "1 (cancelled by the user)";
    default:
      return std::to_string(code) + " (ended by the desktop)";
  }
}

void request(GDBusConnection* bus, const std::string& interface, const std::string& method, GVariant* parameters,
             const std::string& token, std::chrono::milliseconds time_box, std::function<void(Result<Response>)> done) {
  auto pending = std::make_shared<Pending>();
  pending->bus = bus;
  pending->what = interface + "." + method;
  pending->time_box = time_box;
  pending->done = std::move(done);
  const std::string path = request_path(bus, token);
  pending->subscription = g_dbus_connection_signal_subscribe(
      bus, kBusName, "org.freedesktop.portal.Request", "Response", path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters, gpointer data) {
        PendingRef pending = *static_cast<PendingRef*>(data);
        Response response;
        GVariant* results = nullptr;
        // A nonzero code still reaches done as a value, not an error, so callers must check code
        // as well. results arrives as a new reference, which response then owns.
        g_variant_get(parameters, "(u@a{sv})", &response.code, &results);
        response.results.reset(results);
        pending->finish(std::move(response));
      },
      new PendingRef(pending), release_ref);
  pending->timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(time_box.count()),
      [](gpointer data) -> gboolean {
        PendingRef pending = *static_cast<PendingRef*>(data);
        pending->timer = 0;  // this source ends by returning FALSE
        pending->finish(Error{"the desktop portal did not answer " + pending->what + " within " +
                              seconds_text(pending->time_box)});
        return G_SOURCE_REMOVE;
      },
      new PendingRef(pending), release_ref);
  // A reply here only means that the portal took the request; done keeps waiting for the Response.
  // A failed call ends the request at once instead of leaving it to the timer.
  g_dbus_connection_call(
      bus, kBusName, kObjectPath, interface.c_str(), method.c_str(), parameters, G_VARIANT_TYPE("(o)"),
      G_DBUS_CALL_FLAGS_NONE, static_cast<gint>(time_box.count()), nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<PendingRef> ref(static_cast<PendingRef*>(data));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (reply) {
          // A portal older than the predictable path answers another one; both come from the same sender.
          g_variant_unref(reply);
          return;
        }
        (*ref)->finish(Error{(*ref)->what + " failed: " + (error ? error->message : "unknown error")});
        g_clear_error(&error);
      },
      new PendingRef(pending));
}

void call(GDBusConnection* bus, const std::string& interface, const std::string& method, GVariant* parameters,
          std::chrono::milliseconds time_box, std::function<void(Result<VariantPtr>)> done) {
  struct Call {
    std::string what;
    std::chrono::milliseconds time_box;
    std::function<void(Result<VariantPtr>)> done;
  };
  g_dbus_connection_call(
      bus, kBusName, kObjectPath, interface.c_str(), method.c_str(), parameters, nullptr, G_DBUS_CALL_FLAGS_NONE,
      static_cast<gint>(time_box.count()), nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Call> call(static_cast<Call*>(data));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (reply) {
          call->done(VariantPtr(reply));
          return;
        }
        // GDBus reports an expired time box as an error of its own, which gets the same wording as
        // in request(): a version probe of 3000 ms ends in "within 3 s".
        const bool late = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
        std::string message = late ? "the desktop portal did not answer " + call->what + " within " + seconds_text(call->time_box)
                                   : call->what + " failed: " + (error ? error->message : "unknown error");
        g_clear_error(&error);
        call->done(Error{std::move(message)});
      },
      new Call{interface + "." + method, time_box, std::move(done)});
}

void interface_version(GDBusConnection* bus, const std::string& interface, std::chrono::milliseconds time_box,
                       std::function<void(Result<guint32>)> done) {
  call(bus, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", interface.c_str(), "version"), time_box,
       [interface, done = std::move(done)](Result<VariantPtr> reply) {
         if (!reply) {
           done(Error{"no desktop portal offers " + interface + " (" + reply.error().message + ")"});
           return;
         }
         // Get wraps the property in a variant, so it is unboxed first, and value owns the
         // reference this yields. The type is checked because g_variant_get_uint32 accepts nothing
         // but a uint32.
         GVariant* boxed = nullptr;
         g_variant_get(reply->get(), "(v)", &boxed);
         VariantPtr value(boxed);
         if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_UINT32)) {
           done(Error{"the desktop portal's " + interface + " reports no version"});
           return;
         }
         done(g_variant_get_uint32(value.get()));
       });
}

}  // namespace corvella::platform::portal
