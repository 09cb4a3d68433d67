// Calls on the desktop portal (org.freedesktop.portal.Desktop), all
// asynchronous and time-boxed: the main thread never waits on a portal, and
// one that answers late or never comes to an error naming what it was asked.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "common/result.h"

namespace corvella::platform::portal {

inline constexpr const char* kBusName = "org.freedesktop.portal.Desktop";
inline constexpr const char* kObjectPath = "/org/freedesktop/portal/desktop";

// A GVariant reference, released with its owner.
struct VariantUnref {
  void operator()(GVariant* value) const {
    if (value) g_variant_unref(value);
  }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// What a portal request came to: its response code (0 done, 1 cancelled by
// the user, 2 other) and its results (a{sv}).
struct Response {
  guint32 code = 2;
  VariantPtr results;
};

// The Request object's path for this connection and token, known before the
// call so the Response is subscribed to before it can be sent.
std::string request_path(GDBusConnection* bus, const std::string& token);

// A fresh token for one request: the prefix and a counter.
std::string next_token(const std::string& prefix);

// Calls method on interface with parameters (floating references taken; the
// last must be the options a{sv} holding handle_token = token) and hands the
// Response, or why there is none, to done on the main loop: the call failed,
// or no Response came within time_box.
void request(GDBusConnection* bus, const std::string& interface, const std::string& method, GVariant* parameters,
             const std::string& token, std::chrono::milliseconds time_box, std::function<void(Result<Response>)> done);

// A plain method call, time-boxed; done gets the reply (or the error).
void call(GDBusConnection* bus, const std::string& interface, const std::string& method, GVariant* parameters,
          std::chrono::milliseconds time_box, std::function<void(Result<VariantPtr>)> done);

// The portal's version of interface: an error when no portal runs or none
// offers the interface.
void interface_version(GDBusConnection* bus, const std::string& interface, std::chrono::milliseconds time_box,
                       std::function<void(Result<guint32>)> done);

// "1 (cancelled)" and the like, for messages.
std::string describe_code(guint32 code);

}  // namespace corvella::platform::portal
