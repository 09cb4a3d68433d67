/*
 * Puts the tray icon on the session bus and tells the owner whether a StatusNotifier host shows
 * it. start() asks for the bus in the background; handle_bus() then exports the item and its menu,
 * claims a bus name and watches for the watcher. Name and watcher may come in either order, so
 * each handler stores its flag and the one that completes the pair calls register_item().
 * Failures, losses and the answer to a registration all end in set_hosted(), which passes on only
 * changes. A timer started with the request forces a first decision when none has come.
 */
#include "platform/gtk/status_notifier.h"

#include <unistd.h>

#include <utility>

namespace corvella::platform {

namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
// A watcher busy with a crowded panel answers late; a hung one never does.
constexpr int kRegisterTimeoutMs = 10000;
// An icon must show even when the session bus never answers: the XEmbed one
// stands in after this long without a decision.
constexpr guint kNoAnswerSeconds = 5;

bool cancelled(const GError* error) { return error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED); }

// The GIO callbacks below get the StatusNotifier only while it lives: its
// destructor cancels what is pending and drops the watches first.
void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  // A cancelled request can finish after the StatusNotifier is gone, so the error is tested before
  // data is used. The reference from g_bus_get_finish is dropped here; handle_bus() takes its own.
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  if (!cancelled(error)) static_cast<StatusNotifier*>(data)->handle_bus(bus, error);
  if (bus) g_object_unref(bus);
  if (error) g_error_free(error);
}

void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
  static_cast<StatusNotifier*>(data)->handle_watcher(true);
}

void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
  static_cast<StatusNotifier*>(data)->handle_watcher(false);
}

void on_name_acquired(GDBusConnection*, const gchar*, gpointer data) {
  static_cast<StatusNotifier*>(data)->handle_name(true);
}

void on_name_lost(GDBusConnection*, const gchar*, gpointer data) {
  static_cast<StatusNotifier*>(data)->handle_name(false);
}

void on_registered(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply) g_variant_unref(reply);
  if (!cancelled(error)) static_cast<StatusNotifier*>(data)->handle_registered(error);
  if (error) g_error_free(error);
}

gboolean on_no_answer(gpointer data) {
  static_cast<StatusNotifier*>(data)->handle_no_answer();
  return G_SOURCE_REMOVE;
}

// The cancelled operation still calls back later, with G_IO_ERROR_CANCELLED, and the callbacks
// drop that. GIO holds its own reference to the cancellable until then, so ours can go at once.
void cancel(GObjectPtr<GCancellable>& cancellable) {
  if (cancellable) g_cancellable_cancel(cancellable.get());
  cancellable.reset();
}

}  // namespace

// handlers is moved only into the last member set here, since item_ and menu_ read from it first;
// the order is that of the declarations in the class. With process id 4242 the bus name is
// org.kde.StatusNotifierItem-4242-1.
StatusNotifier::StatusNotifier(SniContent content, const std::vector<TrayMenuItem>& menu, Handlers handlers)
    : bus_name_("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1"),
      item_([&] {
        content.menu_path = kMenuPath;
        return std::move(content);
      }(), handlers.actions),
      menu_(menu, handlers.on_menu_item),
      handlers_(std::move(handlers)) {}

StatusNotifier::~StatusNotifier() {
  // The id is zeroed whenever the timer fires or is removed, so a source that has already ended is
  // not removed twice.
  if (no_answer_source_) g_source_remove(no_answer_source_);
  cancel(connecting_);
  cancel(registering_);
  if (watch_id_) g_bus_unwatch_name(watch_id_);
  if (own_id_) g_bus_unown_name(own_id_);
  item_.unexport();
  menu_.unexport();
}

void StatusNotifier::start() {
  connecting_.reset(g_cancellable_new());
  no_answer_source_ = g_timeout_add_seconds(kNoAnswerSeconds, on_no_answer, this);
  g_bus_get(G_BUS_TYPE_SESSION, connecting_.get(), on_bus, this);
}

void StatusNotifier::handle_bus(GDBusConnection* bus, const GError* error) {
  connecting_.reset();
  if (!bus) {
    if (handlers_.diagnostic) {
      handlers_.diagnostic(std::string("No D-Bus session bus (") + (error ? error->message : "no reason given") +
                           "): the tray icon shows only in an XEmbed system tray");
    }
    set_hosted(false);
    return;
  }
  bus_.reset(G_DBUS_CONNECTION(g_object_ref(bus)));
  // Both objects go on the bus before the name is claimed, so whoever learns the name can already
  // read them.
  Status exported = item_.export_on(bus, kItemPath);
  if (exported) exported = menu_.export_on(bus, kMenuPath);
  if (!exported) {
    if (handlers_.diagnostic) {
      handlers_.diagnostic(exported.error().message + ": the tray icon shows only in an XEmbed system tray");
    }
    // Either export may have failed, so both are taken back. With no name and no watch, nothing
    // later can start a registration.
    item_.unexport();
    menu_.unexport();
    set_hosted(false);
    return;
  }
  // Without queueing, a name already taken is reported at once through on_name_lost instead of
  // being waited for.
  own_id_ = g_bus_own_name_on_connection(bus, bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, on_name_acquired,
                                         on_name_lost, this, nullptr);
  // GIO calls one of the two handlers soon after the watch is set, so a watcher missing from the
  // start is reported too.
  watch_id_ = g_bus_watch_name_on_connection(bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE, on_watcher_appeared,
                                             on_watcher_vanished, this, nullptr);
}

void StatusNotifier::handle_name(bool owned) {
  const bool had = std::exchange(name_owned_, owned);
  if (owned) {
    if (watcher_present_) register_item();
    return;
  }
  cancel(registering_);
  if (handlers_.diagnostic) {
    handlers_.diagnostic(had ? "The tray icon lost its name " + bus_name_ +
                                   " on the session bus: it shows in an XEmbed system tray now"
                             : "The session bus refused the tray icon the name " + bus_name_ +
                                   ": it shows only in an XEmbed system tray");
  }
  set_hosted(false);
}

void StatusNotifier::handle_watcher(bool present) {
  watcher_present_ = present;
  if (present) {
    if (name_owned_) register_item();
    return;
  }
  cancel(registering_);
  // Silent when the icon was already known not to be hosted, for example when the timer decided
  // first.
  if (handlers_.diagnostic && (!decided_ || hosted_)) {
    handlers_.diagnostic(decided_ ? "The StatusNotifierWatcher left the session bus: the tray icon is back in the "
                                    "XEmbed system tray"
                                  : "No StatusNotifierWatcher on the session bus: the tray icon shows in an XEmbed "
                                    "system tray");
  }
  set_hosted(false);
}

// An earlier registration still under way is cancelled, so only the answer to the latest one
// counts.
void StatusNotifier::register_item() {
  cancel(registering_);
  registering_.reset(g_cancellable_new());
  g_dbus_connection_call(bus_.get(), kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
                         g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, kRegisterTimeoutMs,
                         registering_.get(), on_registered, this);
}

void StatusNotifier::handle_registered(const GError* error) {
  registering_.reset();
  if (error) {
    if (handlers_.diagnostic) {
      handlers_.diagnostic(std::string("The StatusNotifierWatcher did not take the tray icon (") + error->message +
                           "): it shows in an XEmbed system tray");
    }
    set_hosted(false);
    return;
  }
  if (handlers_.diagnostic) {
    handlers_.diagnostic("The tray icon is registered with the StatusNotifierWatcher as " + bus_name_);
  }
  set_hosted(true);
}

// The source ends by itself on return, so its id is cleared before set_hosted() would remove it.
// Pending work goes on: a watcher that answers 7 s after start() gives on_hosted(false) at 5 s and
// on_hosted(true) at 7 s.
void StatusNotifier::handle_no_answer() {
  no_answer_source_ = 0;
  if (decided_) return;
  if (handlers_.diagnostic) {
    handlers_.diagnostic("The session bus has not answered in " + std::to_string(kNoAnswerSeconds) +
                         " s: the tray icon shows in an XEmbed system tray meanwhile");
  }
  set_hosted(false);
}

// The first decision is told even when it is false, the value hosted_ starts with. After that,
// false, false, true reports only the last.
void StatusNotifier::set_hosted(bool hosted) {
  if (no_answer_source_) g_source_remove(std::exchange(no_answer_source_, 0));
  if (decided_ && hosted_ == hosted) return;
  decided_ = true;
  hosted_ = hosted;
  if (handlers_.on_hosted) handlers_.on_hosted(hosted);
}

}  // namespace corvella::platform
