/*
 * Puts a tray icon on D-Bus as an org.kde.StatusNotifierItem object. export_ calls back into
 * property() for reads and handle_call() for methods; the first answers from content_ and
 * pixmaps_, the second hands clicks to actions_. The pixmaps are turned into a GVariant once, at
 * construction, while the tooltip can change later and is announced by a signal. export_on() makes
 * the item reachable, and the destructor withdraws it.
 */
#include "platform/gtk/sni_item.h"

#include <memory>
#include <utility>

namespace corvella::platform {

namespace {

constexpr const char* kInterface = "org.kde.StatusNotifierItem";

// What a host may read and call. A property listed here needs a branch in property() that returns
// the same type, and a method needs one in handle_call().
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Activate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="SecondaryActivate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Scroll">
      <arg name="delta" type="i" direction="in"/>
      <arg name="orientation" type="s" direction="in"/>
    </method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus">
      <arg name="status" type="s"/>
    </signal>
  </interface>
</node>)xml";


// Returns a floating value, which the constructor sinks. The pixels are copied, and an empty
// vector gives an empty array of the right type.
GVariant* pixmap_array(const std::vector<IconPixmap>& pixmaps) {
  GVariantBuilder array;
  g_variant_builder_init(&array, G_VARIANT_TYPE("a(iiay)"));
  for (const auto& pixmap : pixmaps) {
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, pixmap.argb.data(), pixmap.argb.size(), 1);
    g_variant_builder_add(&array, "(ii@ay)", pixmap.width, pixmap.height, bytes);
  }
  return g_variant_builder_end(&array);
}

// An empty array has no element to show its type, so the type is given.
GVariant* no_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

}  // namespace

// pixmaps_ is built from content_, not from the moved-from parameter, so content_ must be declared
// before it in the class: members are initialised in declaration order. The callbacks capture
// this, so the object must stay at its address while it is exported.
StatusNotifierItemObject::StatusNotifierItemObject(SniContent content, SniActions actions)
    : content_(std::move(content)),
      actions_(std::move(actions)),
      pixmaps_(g_variant_ref_sink(pixmap_array(content_.pixmaps))),
      export_([this](const gchar* method, GVariant* parameters,
                     GDBusMethodInvocation* invocation) { handle_call(method, parameters, invocation); },
              [this](const gchar* name) { return property(name); }) {}

StatusNotifierItemObject::~StatusNotifierItemObject() {
  // Withdrawn first, while pixmaps_ and the other members that the callbacks read are still valid.
  unexport();
  g_variant_unref(pixmaps_);
}

Status StatusNotifierItemObject::export_on(GDBusConnection* bus, const char* path) {
  return export_.add(bus, path, kIntrospection, kInterface, "the tray icon");
}

void StatusNotifierItemObject::set_tooltip(const std::string& text) {
  // Stored before the signal, so a host that reads ToolTip in answer to it gets the new text.
  content_.tooltip = text;
  // A host that misses the signal reads the property at its next look anyway.
  export_.emit(kInterface, "NewToolTip");
}

void StatusNotifierItemObject::unexport() { export_.remove(); }

GVariant* StatusNotifierItemObject::property(const gchar* name) const {
  const std::string_view wanted(name);
  if (wanted == "Category") return g_variant_new_string("ApplicationStatus");
  if (wanted == "Id") return g_variant_new_string(content_.id.c_str());
  if (wanted == "Title") return g_variant_new_string(content_.title.c_str());
  if (wanted == "Status") return g_variant_new_string("Active");
  if (wanted == "WindowId") return g_variant_new_int32(0);
  // The caller gets a reference of its own, so the value kept for the next read survives this one.
  if (wanted == "IconPixmap") return g_variant_ref(pixmaps_);
  if (wanted == "OverlayIconPixmap" || wanted == "AttentionIconPixmap") return no_pixmaps();
  if (wanted == "IconThemePath" || wanted == "IconName" || wanted == "OverlayIconName" ||
      wanted == "AttentionIconName" || wanted == "AttentionMovieName") {
    return g_variant_new_string("");  // the pixmaps stand in for a themed icon
  }
  if (wanted == "ToolTip") {
    // The four fields are icon name, icon pixmaps, title and description; the text goes in as the
    // title.
    return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), content_.tooltip.c_str(), "");
  }
  // False tells the host that the item handles Activate itself, rather than only offering a menu.
  if (wanted == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (wanted == "Menu") return g_variant_new_object_path(content_.menu_path.c_str());
  return nullptr;
}

void StatusNotifierItemObject::handle_call(const gchar* method_name, GVariant* parameters,
                                           GDBusMethodInvocation* invocation) {
  const std::string_view method(method_name);
  // Taken before the rest, because its arguments are an int and a string, which the "(ii)" below
  // would not fit.
  if (method == "Scroll") {
    g_dbus_method_invocation_return_value(invocation, nullptr);  // the icon has nothing to scroll through
    return;
  }
  // Pointing at the action keeps two cases apart: a null pointer is an unknown method and gets an
  // error, while an empty function is a known method with no action set, and the host still gets a
  // normal reply.
  const std::function<void(ScreenPoint)>* action = method == "Activate"            ? &actions_.activate
                                                   : method == "SecondaryActivate" ? &actions_.secondary_activate
                                                   : method == "ContextMenu"       ? &actions_.context_menu
                                                                                   : nullptr;
  if (!action) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "no method %s",
                                          method_name);
    return;
  }
  gint32 x = 0, y = 0;
  g_variant_get(parameters, "(ii)", &x, &y);
  // The host has its answer before windows open.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (*action) (*action)(ScreenPoint{x, y});
}

}  // namespace corvella::platform
