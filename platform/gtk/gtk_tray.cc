#include "platform/gtk/gtk_tray.h"

#include <algorithm>
#include <utility>

namespace corvella::platform {

namespace {

// GTK drops a menu whose pointer and keyboard grab fails (another client
// holds one for a moment, such as a window manager finishing a move); the
// popup is tried again this often, this many times.
constexpr guint kPopupRetryMs = 50;
constexpr int kPopupAttempts = 20;

constexpr const char* kItemIdKey = "corvella-id";

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

gboolean on_button(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
  static_cast<GtkTray*>(data)->handle_button(event);
  return FALSE;
}

void on_popup(GtkStatusIcon*, guint /*button*/, guint /*time*/, gpointer data) {
  static_cast<GtkTray*>(data)->popup_menu();
}

G_GNUC_END_IGNORE_DEPRECATIONS

void on_item(GtkMenuItem* item, gpointer data) {
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kItemIdKey));
  static_cast<GtkTray*>(data)->handle_menu_item(id ? id : "");
}

gboolean retry_popup(gpointer data) {
  static_cast<GtkTray*>(data)->try_popup_menu();
  return G_SOURCE_REMOVE;
}

}  // namespace

GtkTray::~GtkTray() {
  if (retry_source_) g_source_remove(retry_source_);
  if (icon_) g_signal_handlers_disconnect_by_data(icon_.get(), this);
  if (menu_) {
    GList* items = gtk_container_get_children(GTK_CONTAINER(menu_.get()));
    for (GList* it = items; it; it = it->next) g_signal_handlers_disconnect_by_data(it->data, this);
    g_list_free(items);
  }
}

Status GtkTray::create(TrayIconSpec definition) {
  if (definition.width <= 0 || definition.height <= 0 ||
      definition.rgba.size() != static_cast<std::size_t>(definition.width) * static_cast<std::size_t>(definition.height) * 4) {
    return Error{"the tray icon's image does not match its size"};
  }
  GBytes* bytes = g_bytes_new(definition.rgba.data(), definition.rgba.size());
  GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, definition.width,
                                                         definition.height, definition.width * 4));
  g_bytes_unref(bytes);  // the image holds it
  if (!pixbuf) return Error{"cannot make the tray icon's image"};
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  icon_.reset(gtk_status_icon_new_from_pixbuf(pixbuf.get()));
  if (!icon_) return Error{"cannot create the tray icon"};
  gtk_status_icon_set_tooltip_text(icon_.get(), definition.tooltip.c_str());
  gtk_status_icon_set_visible(icon_.get(), TRUE);
  G_GNUC_END_IGNORE_DEPRECATIONS
  menu_ = own_widget(gtk_menu_new());
  for (const auto& item : definition.menu) {
    GtkWidget* widget = item.id.empty() ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(item.text.c_str());
    if (!widget) return Error{"cannot create the tray menu item '" + item.text + "'"};
    if (!item.id.empty()) {
      g_object_set_data_full(G_OBJECT(widget), kItemIdKey, g_strdup(item.id.c_str()), g_free);
      g_signal_connect(widget, "activate", G_CALLBACK(on_item), this);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_.get()), widget);
  }
  gtk_widget_show_all(menu_.get());
  on_menu_item_ = std::move(definition.on_menu_item);
  on_event_ = std::move(definition.on_event);
  g_signal_connect(icon_.get(), "button-press-event", G_CALLBACK(on_button), this);
  g_signal_connect(icon_.get(), "button-release-event", G_CALLBACK(on_button), this);
  g_signal_connect(icon_.get(), "popup-menu", G_CALLBACK(on_popup), this);
  return {};
}

void GtkTray::handle_button(GdkEventButton* event) {
  if (!on_event_) return;
  TrayEvent tray_event;
  tray_event.kind = event->type == GDK_2BUTTON_PRESS ? TrayEventKind::double_click : TrayEventKind::click;
  tray_event.button = event->button == 1 ? MouseButton::left : event->button == 3 ? MouseButton::right
                                                                                   : MouseButton::middle;
  tray_event.state = event->type == GDK_BUTTON_RELEASE ? ButtonState::up : ButtonState::down;
  GdkRectangle area{};
  GdkScreen* screen = nullptr;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  const gboolean known = gtk_status_icon_get_geometry(icon_.get(), &screen, &area, nullptr);
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (known) {
    // GDK gives logical pixels; the shell works in physical ones.
    const int scale = std::max(1, gdk_window_get_scale_factor(gdk_get_default_root_window()));
    tray_event.icon = Rect{area.x * scale, area.y * scale, area.width * scale, area.height * scale};
  }
  on_event_(tray_event);
}

void GtkTray::handle_menu_item(const std::string& id) {
  if (on_menu_item_) on_menu_item_(id);
}

void GtkTray::popup_menu() {
  if (!menu_) return;
  if (retry_source_) g_source_remove(std::exchange(retry_source_, 0));
  trigger_.reset(gtk_get_current_event());  // the press on the icon: where and with which device
  popup_attempts_ = 0;
  try_popup_menu();
}

void GtkTray::try_popup_menu() {
  retry_source_ = 0;
  if (!menu_ || gtk_widget_get_visible(menu_.get())) return;
  gtk_menu_popup_at_pointer(GTK_MENU(menu_.get()), trigger_.get());
  if (gtk_widget_get_visible(menu_.get())) return;
  if (++popup_attempts_ >= kPopupAttempts) {
    if (diagnostic_) diagnostic_("The tray menu could not open: another application holds the pointer or the keyboard");
    return;
  }
  // A later grab cannot use the press's time, which is older than the other grab.
  if (trigger_ && trigger_->type == GDK_BUTTON_PRESS) trigger_->button.time = GDK_CURRENT_TIME;
  retry_source_ = g_timeout_add(kPopupRetryMs, retry_popup, this);
}

}  // namespace corvella::platform
