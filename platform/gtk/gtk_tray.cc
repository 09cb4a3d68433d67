#include "platform/gtk/gtk_tray.h"

#include <algorithm>
#include <utility>

#include "platform/gtk/icon_pixmap.h"

#include <gdk/gdkx.h>
// Xlib defines Status as a macro; ours is a type.
#undef Status

namespace corvella::platform {

namespace {

// GTK drops a menu whose pointer and keyboard grab fails (another client
// holds one for a moment, such as a window manager finishing a move); the
// popup is tried again this often, this many times.
constexpr guint kPopupRetryMs = 50;
constexpr int kPopupAttempts = 20;

constexpr const char* kItemIdKey = "corvella-id";

// An XEmbed tray docks a new icon at once; one that has not after this long is not there.
constexpr guint kEmbedWaitMs = 1500;
// Unless a tray manager runs: at login it may be slow to dock, and a wrong
// "no tray" would send the login notice.
constexpr int kEmbedWaitsWithManager = 10;

// Whether an XEmbed tray manager holds its selection on the default screen.
bool tray_manager_runs() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  ::Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(xdisplay));
  return XGetSelectionOwner(xdisplay, XInternAtom(xdisplay, name.c_str(), False)) != None;
}

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

gboolean on_button(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
  static_cast<GtkTray*>(data)->handle_button(event);
  return FALSE;
}

void on_popup(GtkStatusIcon*, guint /*button*/, guint /*time*/, gpointer data) {
  static_cast<GtkTray*>(data)->popup_menu();
}

void on_embedded(GObject*, GParamSpec*, gpointer data) { static_cast<GtkTray*>(data)->handle_embedded(); }

G_GNUC_END_IGNORE_DEPRECATIONS

gboolean on_embed_wait_over(gpointer data) {
  static_cast<GtkTray*>(data)->handle_embed_wait_over();
  return G_SOURCE_REMOVE;
}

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
  status_notifier_.reset();  // no more calls from the bus
  if (retry_source_) g_source_remove(retry_source_);
  if (embed_wait_source_) g_source_remove(embed_wait_source_);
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
  // The XEmbed icon is made once it is known that no StatusNotifier host
  // shows the icon (show_xembed_icon).
  pixbuf_ = std::move(pixbuf);
  tooltip_ = definition.tooltip;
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
  on_shown_ = std::move(definition.on_shown);

  SniContent content;
  content.id = definition.id;
  content.title = definition.title.empty() ? definition.tooltip : definition.title;
  content.tooltip = definition.tooltip;
  content.pixmaps = icon_pixmaps(definition.width, definition.height, definition.rgba);
  StatusNotifier::Handlers handlers;
  handlers.actions.activate = [this](ScreenPoint at) { send_click(MouseButton::left, at); };
  handlers.actions.secondary_activate = [this](ScreenPoint at) { send_click(MouseButton::middle, at); };
  handlers.actions.context_menu = [this](ScreenPoint at) {
    send_click(MouseButton::right, at);
    popup_menu_at(at);
  };
  handlers.on_menu_item = [this](const std::string& id) { handle_menu_item(id); };
  handlers.on_hosted = [this](bool hosted) {
    show_xembed_icon(!hosted);
    if (hosted) report_shown(true);
  };
  handlers.diagnostic = diagnostic_;
  status_notifier_ = std::make_unique<StatusNotifier>(std::move(content), definition.menu, std::move(handlers));
  status_notifier_->start();
  return {};
}

void GtkTray::set_tooltip(const std::string& text) {
  tooltip_ = text;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  if (icon_) gtk_status_icon_set_tooltip_text(icon_.get(), text.c_str());
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (status_notifier_) status_notifier_->set_tooltip(text);
}

// The icon is made shown and goes when it is hidden: a GtkStatusIcon hidden
// and shown again (or made hidden and shown later) has its window mapped by
// the tray where GDK did not expect it, and GDK warned at every start
// (gdk_window_thaw_toplevel_updates: assertion failed).
void GtkTray::set_tooltip_allowed(bool allowed) {
  tooltip_allowed_ = allowed;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  if (icon_) gtk_status_icon_set_has_tooltip(icon_.get(), allowed);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

void GtkTray::show_xembed_icon(bool visible) {
  if (!visible) {
    if (embed_wait_source_) g_source_remove(std::exchange(embed_wait_source_, 0));
    if (icon_) g_signal_handlers_disconnect_by_data(icon_.get(), this);
    icon_.reset();
    return;
  }
  if (icon_ || !pixbuf_) return;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  icon_.reset(gtk_status_icon_new_from_pixbuf(pixbuf_.get()));
  if (!icon_) {
    if (diagnostic_) diagnostic_("Cannot create the tray icon of the XEmbed tray");
    return;
  }
  gtk_status_icon_set_tooltip_text(icon_.get(), tooltip_.c_str());
  gtk_status_icon_set_has_tooltip(icon_.get(), tooltip_allowed_);
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_signal_connect(icon_.get(), "button-press-event", G_CALLBACK(on_button), this);
  g_signal_connect(icon_.get(), "button-release-event", G_CALLBACK(on_button), this);
  g_signal_connect(icon_.get(), "popup-menu", G_CALLBACK(on_popup), this);
  g_signal_connect(icon_.get(), "notify::embedded", G_CALLBACK(on_embedded), this);
  if (embed_wait_source_) g_source_remove(embed_wait_source_);
  embed_waits_ = 0;
  embed_wait_source_ = g_timeout_add(kEmbedWaitMs, on_embed_wait_over, this);
}

void GtkTray::handle_embedded() {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  const bool embedded = icon_ && gtk_status_icon_is_embedded(icon_.get());
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (embedded) {
    if (embed_wait_source_) g_source_remove(std::exchange(embed_wait_source_, 0));
    report_shown(true);
    return;
  }
  // Undocked (the tray left): no tray shows it, unless the wait for a first dock still runs.
  if (!embed_wait_source_) report_shown(false);
}

void GtkTray::handle_embed_wait_over() {
  embed_wait_source_ = 0;
  if (++embed_waits_ < kEmbedWaitsWithManager && tray_manager_runs()) {
    embed_wait_source_ = g_timeout_add(kEmbedWaitMs, on_embed_wait_over, this);
    return;
  }
  handle_embedded();
}

void GtkTray::report_shown(bool shown) {
  if (reported_shown_ == shown) return;
  reported_shown_ = shown;
  if (diagnostic_ && !shown) diagnostic_("Neither a StatusNotifier host nor an XEmbed tray shows the tray icon");
  if (on_shown_) on_shown_(shown);
}

void GtkTray::send_click(MouseButton button, ScreenPoint point) {
  if (!on_event_) return;
  TrayEvent event;
  event.kind = TrayEventKind::click;
  event.button = button;
  event.state = ButtonState::up;  // a host passes on whole clicks
  event.point = point;
  on_event_(event);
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
  const gboolean known = icon_ && gtk_status_icon_get_geometry(icon_.get(), &screen, &area, nullptr);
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
  popup_point_.reset();
  popup_attempts_ = 0;
  try_popup_menu();
}

void GtkTray::popup_menu_at(ScreenPoint point) {
  if (!menu_) return;
  if (retry_source_) g_source_remove(std::exchange(retry_source_, 0));
  trigger_.reset();
  popup_point_ = point;
  popup_attempts_ = 0;
  try_popup_menu();
}

void GtkTray::try_popup_menu() {
  retry_source_ = 0;
  if (!menu_ || gtk_widget_get_visible(menu_.get())) return;
  if (popup_point_) {
    // GDK places in logical pixels; the host tells physical ones.
    GdkWindow* root = gdk_get_default_root_window();
    const int scale = std::max(1, gdk_window_get_scale_factor(root));
    const GdkRectangle at{popup_point_->x / scale, popup_point_->y / scale, 1, 1};
    gtk_menu_popup_at_rect(GTK_MENU(menu_.get()), root, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
  } else {
    gtk_menu_popup_at_pointer(GTK_MENU(menu_.get()), trigger_.get());
  }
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
