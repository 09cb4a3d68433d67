/*
 * Opens a keyboard session with the desktop portal and sends key events through it. ensure()
 * probes the interface if that has not been done, then runs CreateSession, SelectDevices and Start
 * in turn, each begun from the reply to the one before. Callers that arrive meanwhile wait in one
 * list, which finish() answers together. Replies hold the shared State weakly, so one that comes
 * after the PortalKeyboard is gone finds nothing to change. key() needs a session, so ensure() has
 * to succeed first; a refused key or a Closed signal clears the session, and the next ensure()
 * starts over.
 */
#include "platform/gtk/portal_keyboard.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "platform/gtk/portal_request.h"

namespace corvella::platform {

namespace {

constexpr const char* kInterface = "org.freedesktop.portal.RemoteDesktop";
// A bit, not a plain value: sent as the requested types and tested against the devices Start
// reports.
constexpr guint32 kKeyboard = 1;
constexpr guint32 kPersistUntilRevoked = 2;
constexpr auto kProbeTime = std::chrono::milliseconds(3000);
constexpr auto kStepTime = std::chrono::milliseconds(10000);
// Start may show the consent dialog: the user's time, not the portal's.
constexpr auto kConsentTime = std::chrono::milliseconds(120000);
constexpr auto kKeyTime = std::chrono::milliseconds(3000);

// A missing or unreadable file gives an empty token, which select_devices() leaves out of its
// request.
std::string read_token(const std::filesystem::path& file) {
  if (file.empty()) return {};
  std::ifstream in(file);
  std::string token;
  std::getline(in, token);
  return token;
}

// Written owner-only: the token stands for the user's consent.
std::string write_token(const std::filesystem::path& file, const std::string& token) {
  // With no path there is nowhere to keep the token, which is not an error.
  if (file.empty()) return {};
  std::error_code error;
  // The error is not looked at here: if the directory is missing, the open below fails and reports
  // it.
  std::filesystem::create_directories(file.parent_path(), error);
  // Written beside the target so that the rename stays on one filesystem and replaces the old
  // token in a single step; a failed write leaves the old token in place.
  const std::string temporary = file.string() + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return "cannot write " + temporary;
  const std::string line = token + "\n";
  // A short write counts as a failure too, so a cut-off token never replaces a whole one.
  const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  ::close(fd);
  if (!written) return "cannot write " + temporary;
  std::filesystem::rename(temporary, file, error);
  return error ? "cannot replace " + file.string() + ": " + error.message() : std::string();
}

}  // namespace

struct PortalKeyboard::State {
  std::filesystem::path token_file;
  Log log;
  GDBusConnection* bus = nullptr;
  // 0 when the probe failed, 1 when it found the interface.
  int offered = -1;        // unknown until probed
  guint32 version = 0;
  std::string session;     // started and holding a keyboard
  // True from the ensure() that begins an attempt until finish().
  bool starting = false;
  std::vector<std::function<void(Status)>> waiting;
  // Id of the Closed signal subscription, 0 when there is none.
  guint closed = 0;

  ~State() {
    if (closed) g_dbus_connection_signal_unsubscribe(bus, closed);
    close_session();
    if (bus) g_object_unref(bus);
  }

  void close_session() {
    if (session.empty()) return;
    // No callback is given, so nothing waits for the answer and a failed Close goes unnoticed.
    g_dbus_connection_call(bus, portal::kBusName, session.c_str(), "org.freedesktop.portal.Session", "Close", nullptr,
                           nullptr, G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr, nullptr);
    session.clear();
  }

  void finish(Status status) {
    starting = false;
    // The list is moved out and starting reset before any callback runs, so a callback may call
    // ensure() again: it adds to a fresh list, not to the one being walked.
    auto callbacks = std::move(waiting);
    waiting.clear();
    for (auto& callback : callbacks) callback(status);
  }
};

PortalKeyboard::PortalKeyboard(std::filesystem::path token_file, Log log) : state_(std::make_shared<State>()) {
  state_->token_file = std::move(token_file);
  state_->log = std::move(log);
}

PortalKeyboard::~PortalKeyboard() = default;

std::optional<bool> PortalKeyboard::offered() const {
  if (state_->offered == -1) return std::nullopt;
  return state_->offered == 1;
}

void PortalKeyboard::probe(GDBusConnection* bus) {
  // The first connection is kept with a reference of its own for the life of the State; later
  // calls do not replace it.
  if (!state_->bus) state_->bus = G_DBUS_CONNECTION(g_object_ref(bus));
  std::weak_ptr<State> weak = state_;
  portal::interface_version(bus, kInterface, kProbeTime, [weak](Result<guint32> version) {
    auto state = weak.lock();
    if (!state) return;
    // A failed probe is remembered as 0, and ensure() then fails at once until a later probe
    // succeeds.
    state->offered = version ? 1 : 0;
    state->version = version ? *version : 0;
    state->log(version ? "The desktop portal offers keyboard control (RemoteDesktop version " +
                             std::to_string(*version) + ")"
                       : "No keyboard control through the desktop portal: " + version.error().message);
  });
}

namespace {

using Weak = std::weak_ptr<PortalKeyboard::State>;

// Any failure ends the attempt: everyone waiting hears why.
bool failed(const std::shared_ptr<PortalKeyboard::State>& state, const std::string& step,
            const Result<portal::Response>& answer) {
  if (answer && answer->code == 0) return false;
  std::string why;
  if (!answer) {
    why = answer.error().message;
  } else if (answer->code == 1) {
    why = "keyboard control was refused in the desktop's dialog (allow it when Corvella asks again, at the next paste)";
  } else {
    why = "the desktop portal ended " + step + " with answer " + portal::describe_code(answer->code);
  }
  // The session has to go before the callbacks run: an ensure() called from one of them would
  // otherwise take the leftover session for a working one.
  state->close_session();
  state->finish(Error{why});
  return true;
}

// The handle_token in here must be the same token the caller passes to portal::request(). The
// result is a floating variant, which the "@a{sv}" in the caller's g_variant_new() takes over.
GVariant* options_with_token(const std::string& token, const std::function<void(GVariantBuilder&)>& more = {}) {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  if (more) more(options);
  return g_variant_builder_end(&options);
}

void start_session(Weak weak) {
  auto state = weak.lock();
  if (!state) return;
  const std::string token = portal::next_token("corvella_start_");
  portal::request(state->bus, kInterface, "Start",
                  g_variant_new("(os@a{sv})", state->session.c_str(), "", options_with_token(token)), token,
                  kConsentTime, [weak](Result<portal::Response> started) {
                    auto state = weak.lock();
                    if (!state || failed(state, "Start", started)) return;
                    guint32 devices = 0;
                    g_variant_lookup(started->results.get(), "devices", "u", &devices);
                    // devices stays 0 if the reply lacks it, which counts as not granted. A reply
                    // of 3 passes, since 3 & 1 is 1; a reply of 2 does not.
                    if (!(devices & kKeyboard)) {
                      state->close_session();
                      state->finish(Error{"the desktop granted no keyboard control"});
                      return;
                    }
                    const gchar* restore = nullptr;
                    // "&s" borrows the string from the reply, so restore is valid only as long as
                    // started is.
                    if (g_variant_lookup(started->results.get(), "restore_token", "&s", &restore) && restore) {
                      // A token that cannot be stored is only logged: the session works all the
                      // same, but the new token is not there for the next start.
                      if (auto problem = write_token(state->token_file, restore); !problem.empty()) {
                        state->log("Keeping the keyboard permission for the next start: " + problem);
                      }
                    }
                    state->log("Keyboard control through the desktop portal started (session " + state->session + ")");
                    state->finish({});
                  });
}

void select_devices(Weak weak) {
  auto state = weak.lock();
  if (!state) return;
  const std::string token = portal::next_token("corvella_devices_");
  const std::string restore = read_token(state->token_file);
  const guint32 version = state->version;
  // The lambda runs before options_with_token() returns, so capturing the locals by reference is
  // sound.
  GVariant* options = options_with_token(token, [&](GVariantBuilder& builder) {
    g_variant_builder_add(&builder, "{sv}", "types", g_variant_new_uint32(kKeyboard));
    // Restoring needs version 2 of the interface; older ones reject the keys.
    if (version >= 2) {
      g_variant_builder_add(&builder, "{sv}", "persist_mode", g_variant_new_uint32(kPersistUntilRevoked));
      if (!restore.empty()) g_variant_builder_add(&builder, "{sv}", "restore_token", g_variant_new_string(restore.c_str()));
    }
  });
  portal::request(state->bus, kInterface, "SelectDevices", g_variant_new("(o@a{sv})", state->session.c_str(), options),
                  token, kStepTime, [weak](Result<portal::Response> selected) {
                    auto state = weak.lock();
                    if (!state || failed(state, "SelectDevices", selected)) return;
                    start_session(weak);
                  });
}

}  // namespace

void PortalKeyboard::ensure(GDBusConnection* bus, std::function<void(Status)> done) {
  if (!state_->bus) state_->bus = G_DBUS_CONNECTION(g_object_ref(bus));
  // session is filled in as soon as CreateSession answers, before the keyboard is granted, so
  // starting must be checked as well.
  if (!state_->session.empty() && !state_->starting) {
    done({});
    return;
  }
  // A caller that comes during an attempt only joins the list, so several calls in a row lead to
  // one consent dialog.
  state_->waiting.push_back(std::move(done));
  if (state_->starting) return;
  state_->starting = true;
  Weak weak = state_;
  // Held in a lambda because it runs either directly or from the reply to the probe below.
  auto create = [weak] {
    auto state = weak.lock();
    if (!state) return;
    const std::string token = portal::next_token("corvella_keyboard_");
    const std::string session_token = portal::next_token("corvella_keyboard_session_");
    GVariant* options = options_with_token(token, [&](GVariantBuilder& builder) {
      g_variant_builder_add(&builder, "{sv}", "session_handle_token", g_variant_new_string(session_token.c_str()));
    });
    portal::request(state->bus, kInterface, "CreateSession", g_variant_new("(@a{sv})", options), token, kStepTime,
                    [weak](Result<portal::Response> created) {
                      auto state = weak.lock();
                      if (!state || failed(state, "CreateSession", created)) return;
                      const gchar* session = nullptr;
                      if (!g_variant_lookup(created->results.get(), "session_handle", "&s", &session)) {
                        // No session has been stored yet, so there is nothing to close.
                        state->finish(Error{"the desktop portal opened no keyboard session"});
                        return;
                      }
                      // Copied, because the borrowed string goes away with the reply.
                      state->session = session;
                      // Drops the subscription to the previous session, so closed holds the single
                      // id the destructor has to release.
                      if (state->closed) g_dbus_connection_signal_unsubscribe(state->bus, state->closed);
                      // A permission revoked in the desktop's settings closes the session: the next paste asks again.
                      state->closed = g_dbus_connection_signal_subscribe(
                          state->bus, portal::kBusName, "org.freedesktop.portal.Session", "Closed", session, nullptr,
                          G_DBUS_SIGNAL_FLAGS_NONE,
                          [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                             gpointer data) {
                            auto state = static_cast<Weak*>(data)->lock();
                            if (!state) return;
                            // Cleared directly, without close_session(): the desktop has already
                            // closed it.
                            state->session.clear();
                            state->log("The desktop ended Corvella's keyboard control (the permission may have been "
                                       "revoked); the next paste asks for it again");
                          },
                          new Weak(state), [](gpointer data) { delete static_cast<Weak*>(data); });
                      select_devices(weak);
                    });
  };
  if (state_->offered == -1) {
    // Not probed yet: probe first, so a missing interface fails fast and clearly.
    portal::interface_version(bus, kInterface, kProbeTime, [weak, create](Result<guint32> version) {
      auto state = weak.lock();
      if (!state) return;
      state->offered = version ? 1 : 0;
      state->version = version ? *version : 0;
      if (!version) {
        state->finish(Error{version.error().message});
        return;
      }
      create();
    });
    return;
  }
  if (state_->offered == 0) {
    // Here, as with a ready session, done is called before ensure() returns.
    state_->finish(Error{"no desktop portal offers keyboard control (org.freedesktop.portal.RemoteDesktop)"});
    return;
  }
  create();
}

// Sends one event without waiting for earlier ones to be answered. A Ctrl+V chord takes four
// calls: 29 down, 47 down, 47 up, 29 up.
void PortalKeyboard::key(int code, bool pressed, std::function<void(Status)> done) {
  if (state_->session.empty()) {
    if (done) done(Error{"the keyboard session has ended"});
    return;
  }
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  Weak weak = state_;
  portal::call(state_->bus, kInterface, "NotifyKeyboardKeycode",
               g_variant_new("(oa{sv}iu)", state_->session.c_str(), &options, code, pressed ? 1u : 0u), kKeyTime,
               [weak, done = std::move(done)](Result<portal::VariantPtr> reply) {
                 auto state = weak.lock();
                 if (!reply && state) {
                   state->log("A key through the desktop portal was refused: " + reply.error().message +
                              "; the next paste asks for keyboard control again");
                   // Without this the next ensure() would find the refused session and report
                   // success at once.
                   state->close_session();
                 }
                 // Called even when the State is gone, so the caller still gets its answer.
                 if (done) done(reply ? Status{} : Status{Error{reply.error().message}});
               });
}

}  // namespace corvella::platform
