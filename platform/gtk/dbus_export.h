// One object exported on a D-Bus connection from its introspection XML: the
// bus's calls and property reads go to the owner's handlers. Unexported on
// request or when this goes.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace corvella::platform {

class DBusExport {
 public:
  using Call = std::function<void(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation)>;
  // A new floating value, or null for a property the object does not have.
  using Property = std::function<GVariant*(const gchar* name)>;

  DBusExport(Call call, Property property) : call_(std::move(call)), property_(std::move(property)) {}
  ~DBusExport() { remove(); }
  DBusExport(const DBusExport&) = delete;
  DBusExport& operator=(const DBusExport&) = delete;

  // Exports `interface` of the XML at `path` (after removing an earlier
  // export). Fails with the bus's reason, naming `what` ("the tray menu").
  [[nodiscard]] Status add(GDBusConnection* bus, const char* path, const char* xml, const char* interface,
                           std::string_view what);
  void remove();
  // A signal of the exported object; nothing while it is not exported.
  void emit(const char* interface, const char* signal, GVariant* parameters = nullptr) const;

  // Entry points of the vtable.
  void handle_call(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation) const {
    call_(method, parameters, invocation);
  }
  GVariant* read_property(const gchar* name) const { return property_(name); }

 private:
  Call call_;
  Property property_;
  GDBusConnection* bus_ = nullptr;  // ours while exported
  guint registration_ = 0;
  std::string path_;
};

}  // namespace corvella::platform
