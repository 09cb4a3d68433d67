/*
 * Serves a tray menu to its host over D-Bus. Calls arrive through the DBusExport in handle_call,
 * which unpacks the parameters, looks the ids up in model_ and answers the invocation once on each
 * path; property reads go to property(). Layout replies are built recursively from the model and
 * carry its constant revision. A click reaches on_item_ only after the host has been answered.
 */
#include "platform/gtk/dbus_menu.h"

#include <memory>
#include <utility>

namespace corvella::platform {

namespace {

constexpr const char* kInterface = "com.canonical.dbusmenu";
// The protocol version hosts expect of a current exporter.
constexpr guint32 kProtocolVersion = 3;

// GDBus checks the arguments of a call against these signatures before handle_call sees it, so the
// branches there unpack without checking. A changed type here needs the matching g_variant_get and
// reply format changed with it.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg type="i" name="parentId" direction="in"/>
      <arg type="i" name="recursionDepth" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="u" name="revision" direction="out"/>
      <arg type="(ia{sv}av)" name="layout" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="a(ia{sv})" name="properties" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="name" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="Event">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="eventId" direction="in"/>
      <arg type="v" name="data" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg type="a(isvu)" name="events" direction="in"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg type="i" name="id" direction="in"/>
      <arg type="b" name="needUpdate" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="ai" name="updatesNeeded" direction="out"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg type="a(ia{sv})" name="updatedProps"/>
      <arg type="a(ias)" name="removedProps"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg type="u" name="revision"/>
      <arg type="i" name="parent"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg type="i" name="id"/>
      <arg type="u" name="timestamp"/>
    </signal>
  </interface>
</node>)xml";


// "&s" lends a pointer into the array, so each string is copied and the result outlives the array.
// The caller keeps its reference.
std::vector<std::string> strings_of(GVariant* array) {
  std::vector<std::string> strings;
  GVariantIter iter;
  const gchar* text = nullptr;
  g_variant_iter_init(&iter, array);
  while (g_variant_iter_next(&iter, "&s", &text)) strings.emplace_back(text);
  return strings;
}

// Returns a floating value that the container it is put into takes over. std::get throws for
// anything but a bool, so a new alternative in DBusMenuValue needs its own branch.
GVariant* value_of(const DBusMenuValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return g_variant_new_string(text->c_str());
  return g_variant_new_boolean(std::get<bool>(value));
}

// The names go to the model as the filter; no match gives an empty dictionary, not null.
GVariant* properties_of(const DBusMenuEntry& entry, const std::vector<std::string>& names) {
  GVariantBuilder dict;
  g_variant_builder_init(&dict, G_VARIANT_TYPE_VARDICT);
  for (const auto& [name, value] : DBusMenuModel::properties(entry, names)) {
    g_variant_builder_add(&dict, "{sv}", name.c_str(), value_of(value));
  }
  return g_variant_builder_end(&dict);
}

// Answering uses up the invocation, so callers return right after this.
void return_unknown_id(GDBusMethodInvocation* invocation, std::int32_t id) {
  g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "the menu has no item %d",
                                        id);
}

}  // namespace

// The handlers capture this, so the object must stay where it was built. They can run only once
// export_on has registered them.
DBusMenuObject::DBusMenuObject(const std::vector<TrayMenuItem>& items, std::function<void(const std::string&)> on_item)
    : model_(items),
      on_item_(std::move(on_item)),
      export_([this](const gchar* method, GVariant* parameters,
                     GDBusMethodInvocation* invocation) { handle_call(method, parameters, invocation); },
              [this](const gchar* name) { return property(name); }) {}

// Leaves the bus before any member is destroyed, since a call would use model_ and on_item_.
DBusMenuObject::~DBusMenuObject() { unexport(); }

Status DBusMenuObject::export_on(GDBusConnection* bus, const char* path) {
  return export_.add(bus, path, kIntrospection, kInterface, "the tray menu");
}

void DBusMenuObject::unexport() { export_.remove(); }

GVariant* DBusMenuObject::property(const gchar* name) const {
  const std::string_view wanted(name);
  if (wanted == "Version") return g_variant_new_uint32(kProtocolVersion);
  if (wanted == "TextDirection") return g_variant_new_string("ltr");
  if (wanted == "Status") return g_variant_new_string("normal");
  if (wanted == "IconThemePath") return g_variant_new_strv(nullptr, 0);
  // Null becomes the bus's unknown-property error in the export's getter.
  return nullptr;
}

// Builds an entry and its descendants as one floating value. Depth 0 gives no children, a positive
// depth counts down, and a negative one is passed on unchanged, so it has no limit. With depth 1
// the entry's children are listed and get 0, so theirs are left out. The children must form a
// tree: a cycle would never end at a negative depth.
GVariant* DBusMenuObject::layout(const DBusMenuEntry& entry, int depth, const std::vector<std::string>& names) const {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  if (depth != 0) {
    for (auto child_id : entry.children) {
      if (const DBusMenuEntry* child = model_.find(child_id)) {
        g_variant_builder_add(&children, "v", layout(*child, depth < 0 ? depth : depth - 1, names));
      }
    }
  }
  // "av" takes the builder itself and ends it, while "@a{sv}" takes over the finished dictionary;
  // neither needs freeing here.
  return g_variant_new("(i@a{sv}av)", entry.id, properties_of(entry, names), &children);
}

// False means only that the id is unknown. An ignored kind, or a click on an entry without an item
// id, still counts as handled.
bool DBusMenuObject::event(std::int32_t id, const char* kind) {
  if (!model_.find(id)) return false;
  if (std::string_view(kind) != "clicked") return true;  // hovered, opened, closed: nothing to do
  if (auto item = model_.item_id(id); item && on_item_) on_item_(*item);
  return true;
}

void DBusMenuObject::handle_call(const gchar* method_name, GVariant* parameters, GDBusMethodInvocation* invocation) {
  const std::string_view method(method_name);
  if (method == "GetLayout") {
    gint32 parent = 0, depth = 0;
    GVariant* names = nullptr;
    g_variant_get(parameters, "(ii@as)", &parent, &depth, &names);
    const auto wanted = strings_of(names);
    // "@as" handed out a new reference. It is dropped before the lookup, so the early return for
    // an unknown parent leaks nothing.
    g_variant_unref(names);
    const DBusMenuEntry* entry = model_.find(parent);
    if (!entry) return return_unknown_id(invocation, parent);
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(u@(ia{sv}av))", DBusMenuModel::kRevision, layout(*entry, depth, wanted)));
    return;
  }
  if (method == "GetGroupProperties") {
    GVariant* ids = nullptr;
    GVariant* names = nullptr;
    g_variant_get(parameters, "(@ai@as)", &ids, &names);
    const auto wanted = strings_of(names);
    GVariantBuilder found;
    g_variant_builder_init(&found, G_VARIANT_TYPE("a(ia{sv})"));
    gsize count = 0;
    const auto* id = static_cast<const gint32*>(g_variant_get_fixed_array(ids, &count, sizeof(gint32)));
    for (gsize i = 0; i < count; ++i) {
      // Unknown ids are left out of the reply and do not fail the call.
      if (const DBusMenuEntry* entry = model_.find(id[i])) {
        g_variant_builder_add(&found, "(i@a{sv})", entry->id, properties_of(*entry, wanted));
      }
    }
    // Only now, because id points into the data of ids.
    g_variant_unref(ids);
    g_variant_unref(names);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &found));
    return;
  }
  if (method == "GetProperty") {
    gint32 id = 0;
    const gchar* name = nullptr;
    g_variant_get(parameters, "(i&s)", &id, &name);
    const DBusMenuEntry* entry = model_.find(id);
    if (!entry) return return_unknown_id(invocation, id);
    const auto chosen = DBusMenuModel::properties(*entry, {name});
    if (chosen.empty()) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                            "menu item %d has no property %s", id, name);
      return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value_of(chosen.front().second)));
    return;
  }
  if (method == "Event") {
    gint32 id = 0;
    const gchar* kind = nullptr;
    // The nulls skip the event's data and timestamp, which are not used.
    g_variant_get(parameters, "(i&svu)", &id, &kind, nullptr, nullptr);
    if (!model_.find(id)) return return_unknown_id(invocation, id);
    // The host has its answer before the item opens windows or quits.
    const std::string chosen(kind);
    // A null value is the empty reply. The invocation may be gone afterwards and its parameters
    // with it, which is why kind was copied first.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    event(id, chosen.c_str());
    return;
  }
  if (method == "EventGroup") {
    GVariantIter* events = nullptr;
    g_variant_get(parameters, "(a(isvu))", &events);
    std::vector<std::pair<gint32, std::string>> valid;
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    gsize total = 0;
    gint32 id = 0;
    const gchar* kind = nullptr;
    while (g_variant_iter_next(events, "(i&svu)", &id, &kind, nullptr, nullptr)) {
      ++total;
      if (model_.find(id)) {
        // Copied for use after the reply: kind points into the event's own data.
        valid.emplace_back(id, kind);
      } else {
        g_variant_builder_add(&errors, "i", id);
      }
    }
    g_variant_iter_free(events);
    // The group fails only when it has events and none is known. With item 2 known and 99 not, the
    // reply lists 99 and the event for 2 still runs; an empty group succeeds with an empty list.
    if (total > 0 && valid.empty()) {
      // No g_variant_new consumes the builder on this path, so it is cleared by hand.
      g_variant_builder_clear(&errors);
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                            "the menu has none of the items in the event group");
      return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
    // Runs after the reply, as for a single event, in the order the host sent them.
    for (const auto& [event_id, event_kind] : valid) event(event_id, event_kind.c_str());
    return;
  }
  if (method == "AboutToShow") {
    gint32 id = 0;
    g_variant_get(parameters, "(i)", &id);
    if (!model_.find(id)) return return_unknown_id(invocation, id);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));  // the layout never changes
    return;
  }
  if (method == "AboutToShowGroup") {
    GVariant* ids = nullptr;
    g_variant_get(parameters, "(@ai)", &ids);
    GVariantBuilder updates;
    GVariantBuilder errors;
    g_variant_builder_init(&updates, G_VARIANT_TYPE("ai"));
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    gsize count = 0;
    const auto* id = static_cast<const gint32*>(g_variant_get_fixed_array(ids, &count, sizeof(gint32)));
    for (gsize i = 0; i < count; ++i) {
      // Known ids add nothing, so updates stays empty. Unlike EventGroup, a group of only unknown
      // ids still gets a normal reply, with all of them listed as errors.
      if (!model_.find(id[i])) g_variant_builder_add(&errors, "i", id[i]);
    }
    g_variant_unref(ids);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(aiai)", &updates, &errors));
    return;
  }
  // GDBus itself turns away methods the XML does not declare. This answers for one declared there
  // without a branch above, whose caller would otherwise wait until its timeout.
  g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "no method %s",
                                        method_name);
}

}  // namespace corvella::platform
