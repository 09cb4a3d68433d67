#include "platform/gtk/gtk_platform.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
// Xlib defines Status as a macro; ours is a type.
#undef Status

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include "platform/gtk/gtk_startup_dialog.h"
#include "platform/gtk/gtk_web_context.h"
#include "platform/gtk/x11_input.h"
#include "platform/window_geometry.h"

namespace corvella::platform {

namespace {

// Name of the script message channel pages post to.
constexpr const char* kMessageChannel = "corvella";

Error no_window(std::string_view label) { return Error{"no window labelled '" + std::string(label) + "'"}; }

}  // namespace

// The usable part (without panels) of the monitor the window is on, in
// logical pixels; empty when the desktop cannot tell.
Rect work_area_of(GtkWidget* window);

namespace {

// --- C signal callbacks -----------------------------------------------------

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto* page = static_cast<GtkPage*>(data);
  return page->owner->handle_close_request(*page) ? TRUE : FALSE;
}

void on_active_changed(GObject* window, GParamSpec*, gpointer data) {
  auto* page = static_cast<GtkPage*>(data);
  page->owner->handle_focus_change(*page, gtk_window_is_active(GTK_WINDOW(window)));
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* page = static_cast<GtkPage*>(data);
  page->owner->handle_window_destroyed(*page);
}

// How far in from the window's edge a press resizes it, and how far along
// the edge the corners reach; the rounded corners are transparent anyway.
constexpr double kResizeBorder = 6;
constexpr double kResizeCorner = 20;

// The edge or corner of a resizable window under a point of its page.
std::optional<GdkWindowEdge> resize_edge(const GtkPage& page, double x, double y) {
  if (!page.resizable || gtk_window_is_maximized(GTK_WINDOW(page.window))) return std::nullopt;
  const double width = gtk_widget_get_allocated_width(GTK_WIDGET(page.view));
  const double height = gtk_widget_get_allocated_height(GTK_WIDGET(page.view));
  const bool left = x < kResizeBorder, right = x >= width - kResizeBorder;
  const bool top = y < kResizeBorder, bottom = y >= height - kResizeBorder;
  if (!left && !right && !top && !bottom) return std::nullopt;
  const bool near_left = x < kResizeCorner, near_right = x >= width - kResizeCorner;
  const bool near_top = y < kResizeCorner, near_bottom = y >= height - kResizeCorner;
  if ((top || left) && near_top && near_left) return GDK_WINDOW_EDGE_NORTH_WEST;
  if ((top || right) && near_top && near_right) return GDK_WINDOW_EDGE_NORTH_EAST;
  if ((bottom || left) && near_bottom && near_left) return GDK_WINDOW_EDGE_SOUTH_WEST;
  if ((bottom || right) && near_bottom && near_right) return GDK_WINDOW_EDGE_SOUTH_EAST;
  if (top) return GDK_WINDOW_EDGE_NORTH;
  if (bottom) return GDK_WINDOW_EDGE_SOUTH;
  return left ? GDK_WINDOW_EDGE_WEST : GDK_WINDOW_EDGE_EAST;
}

const char* edge_cursor(GdkWindowEdge edge) {
  switch (edge) {
    case GDK_WINDOW_EDGE_NORTH_WEST: return "nw-resize";
    case GDK_WINDOW_EDGE_NORTH: return "n-resize";
    case GDK_WINDOW_EDGE_NORTH_EAST: return "ne-resize";
    case GDK_WINDOW_EDGE_WEST: return "w-resize";
    case GDK_WINDOW_EDGE_EAST: return "e-resize";
    case GDK_WINDOW_EDGE_SOUTH_WEST: return "sw-resize";
    case GDK_WINDOW_EDGE_SOUTH: return "s-resize";
    case GDK_WINDOW_EDGE_SOUTH_EAST: return "se-resize";
  }
  return "default";
}

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* page = static_cast<GtkPage*>(data);
  if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) {
    // The page draws to the window's edge, so the edge is ours before it is the page's.
    if (auto edge = resize_edge(*page, event->x, event->y)) {
      gtk_window_begin_resize_drag(GTK_WINDOW(page->window), *edge, static_cast<gint>(event->button),
                                   static_cast<gint>(event->x_root), static_cast<gint>(event->y_root), event->time);
      return TRUE;
    }
  }
  if (event->type == GDK_BUTTON_PRESS) {
    page->last_press = {event->button, static_cast<gint>(event->x_root),
                        static_cast<gint>(event->y_root), event->time};
  }
  return FALSE;  // the page still gets the press
}

gboolean on_motion(GtkWidget* widget, GdkEventMotion* event, gpointer data) {
  auto* page = static_cast<GtkPage*>(data);
  const auto edge = resize_edge(*page, event->x, event->y);
  GdkWindow* gdk = gtk_widget_get_window(widget);
  if (!edge) {
    // Back over the page: it sets its own cursor again from here on.
    if (page->resize_cursor && gdk) gdk_window_set_cursor(gdk, nullptr);
    page->resize_cursor = false;
    return FALSE;
  }
  if (gdk) {
    GdkCursor* cursor = gdk_cursor_new_from_name(gtk_widget_get_display(widget), edge_cursor(*edge));
    gdk_window_set_cursor(gdk, cursor);
    if (cursor) g_object_unref(cursor);
  }
  page->resize_cursor = true;
  return TRUE;  // the page would put its own cursor back
}

// The edit items of a text field's or a selection's menu; every other item
// (Back, Forward, Stop, Reload, Inspect) is dropped.
bool is_edit_action(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
      return true;
    default:
      return false;
  }
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit, gpointer) {
  if (!webkit_hit_test_result_context_is_editable(hit) && !webkit_hit_test_result_context_is_selection(hit)) {
    return TRUE;  // no menu on the page's own surfaces
  }
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  bool last_kept_is_separator = true;  // no separator first
  for (GList* it = items; it; it = it->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(it->data);
    const bool separator = webkit_context_menu_item_is_separator(item);
    const bool keep = separator ? !last_kept_is_separator : is_edit_action(webkit_context_menu_item_get_stock_action(item));
    if (keep) {
      last_kept_is_separator = separator;
    } else {
      webkit_context_menu_remove(menu, item);
    }
  }
  g_list_free(items);
  if (WebKitContextMenuItem* last = webkit_context_menu_last(menu); last && webkit_context_menu_item_is_separator(last)) {
    webkit_context_menu_remove(menu, last);
  }
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

const char* dialog_kind(WebKitScriptDialogType type) {
  switch (type) {
    case WEBKIT_SCRIPT_DIALOG_ALERT: return "alert";
    case WEBKIT_SCRIPT_DIALOG_CONFIRM: return "confirm";
    case WEBKIT_SCRIPT_DIALOG_PROMPT: return "prompt";
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM: return "leave-page confirmation";
  }
  return "dialog";
}

// Pages ask in their own dialogs; a browser dialog is refused unseen.
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto* page = static_cast<GtkPage*>(data);
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM || type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
  }
  const char* message = webkit_script_dialog_get_message(dialog);
  page->owner->diagnostic(std::string("Refused a browser ") + dialog_kind(type) + " dialog in the '" + page->label +
                          "' window (answered as cancelled): " + (message ? message : ""));
  return TRUE;
}

gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
  auto* page = static_cast<GtkPage*>(data);
  if (page->place_pending) page->owner->fit_to_work_area(*page, true);
  return FALSE;
}

void on_size_allocate(GtkWidget*, GdkRectangle*, gpointer data) {
  auto* page = static_cast<GtkPage*>(data);
  page->owner->update_shape(*page);
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* page = static_cast<GtkPage*>(data);
  const char* sender = webkit_web_view_get_uri(page->view);
  if (!accepts_bridge_message_from(sender)) {
    std::fprintf(stderr, "[Lumenark] Refused a bridge message to '%s' from a page that is not the application's: %s\n",
                 page->label.c_str(), sender ? sender : "(no address)");
    return;
  }
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;  // the bridge client always sends JSON text
  gchar* text = jsc_value_to_string(value);
  page->owner->handle_page_message(*page, text ? text : "");
  g_free(text);
}

// Own pages navigate freely; anything else opens in the default browser.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  auto* page = static_cast<GtkPage*>(data);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A reload would throw away what the page holds (unsaved text, its state).
  if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_RELOAD &&
      webkit_web_view_get_uri(view) != nullptr) {
    webkit_policy_decision_ignore(decision);
    page->owner->diagnostic("Refused a reload of the '" + page->label + "' window");
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_own_page(uri)) return FALSE;
  webkit_policy_decision_ignore(decision);
  if (uri && (g_str_has_prefix(uri, "https://") || g_str_has_prefix(uri, "http://") ||
              g_str_has_prefix(uri, "mailto:") || g_str_has_prefix(uri, "tel:"))) {
    (void)page->owner->open_url(uri);
  }
  (void)view;
  return TRUE;
}

void on_first_page_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_first_page_load_changed), data);
  static_cast<GtkPlatform*>(data)->load_deferred_pages();
}

struct PostedTask {
  std::function<void()> task;
};

gboolean run_posted(gpointer data) {
  auto* posted = static_cast<PostedTask*>(data);
  posted->task();
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) { delete static_cast<PostedTask*>(data); }

}  // namespace

GtkPlatform::GtkPlatform(DesktopOptions options) : options_(std::move(options)) {}

GtkPlatform::~GtkPlatform() {
  for (auto& [label, page] : pages_) {
    if (page->window) {
      g_signal_handlers_disconnect_by_data(page->window, page.get());
      gtk_widget_destroy(page->window);
    }
  }
  if (context_) g_object_unref(context_);
  if (tray_trigger_) gdk_event_free(tray_trigger_);
}

GtkPage* GtkPlatform::find(std::string_view label) const {
  auto it = pages_.find(label);
  return it == pages_.end() ? nullptr : it->second.get();
}

Result<GtkPage*> GtkPlatform::require(std::string_view label) const {
  GtkPage* page = find(label);
  if (!page) return no_window(label);
  return page;
}

// --- event loop -------------------------------------------------------------

Status GtkPlatform::open_display() {
  // The windows are X11 windows (key grabs, XTest, EWMH all need X).
  gdk_set_allowed_backends("x11");
  // WebKit's DMA-BUF renderer costs about 80 MB of GL state across the UI and
  // web processes; our flat pages gain nothing from it. A user's own setting wins.
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  // The paste worker talks to the X server from its own thread.
  XInitThreads();
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    return Error{std::string("cannot open the X display") +
                 (display && *display ? std::string(" '") + display + "'" : std::string(" (DISPLAY is not set)")) +
                 "; Corvella needs a graphical desktop"};
  }
  display_open_ = true;
  GdkDisplay* display = gdk_display_get_default();
  display_name_ = gdk_display_get_name(display);
  x11::install_error_handler(GDK_DISPLAY_XDISPLAY(display));
  // A compositor that starts or stops changes whether the corners need cutting.
  g_signal_connect(gdk_display_get_default_screen(display), "composited-changed",
                   G_CALLBACK(+[](GdkScreen*, gpointer data) {
                     auto* self = static_cast<GtkPlatform*>(data);
                     self->update_all_shapes();
                   }),
                   this);
  return {};
}

int GtkPlatform::run(PlatformHooks hooks) {
  hooks_ = std::move(hooks);
  exit_status_ = 0;
  if (hooks_.on_ready) post_to_main(hooks_.on_ready);
  gtk_main();
  return exit_status_;
}

void GtkPlatform::quit(int status) {
  exit_status_ = status;
  if (gtk_main_level() > 0) gtk_main_quit();
}

void GtkPlatform::post_to_main(std::function<void()> task) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new PostedTask{std::move(task)}, free_posted);
}

StartupChoice GtkPlatform::ask_startup_problem(const StartupProblem& problem) {
  if (!display_open_) return StartupChoice::quit;
  return run_startup_dialog(problem);
}

// --- windows ----------------------------------------------------------------

WebKitWebContext* GtkPlatform::context() {
  if (!context_) context_ = create_web_context(options_);
  return context_;
}

Status GtkPlatform::create_window(const WindowSpec& definition) {
  if (find(definition.label)) return Error{"a window labelled '" + definition.label + "' already exists"};
  auto page = std::make_unique<GtkPage>();
  page->label = definition.label;
  page->owner = this;
  page->resizable = definition.resizable;
  page->min_width = definition.min_width;
  page->corner_radius = definition.corner_radius;

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), definition.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), definition.width, definition.height);
  gtk_window_set_resizable(GTK_WINDOW(window), definition.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_keep_above(GTK_WINDOW(window), definition.always_on_top);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), definition.skip_taskbar);
  if (definition.min_width) {
    GdkGeometry hints{};
    hints.min_width = *definition.min_width;
    hints.min_height = 1;  // no minimum height
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  // Transparent: the page draws everything, corners included.
  gtk_widget_set_app_paintable(window, TRUE);
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window))) {
    gtk_widget_set_visual(window, rgba);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Related views share one web process; the first view starts it.
  GtkWidget* view_widget =
      first_view_ ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", first_view_,
                                            "user-content-manager", content, nullptr))
                  : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context(),
                                            "user-content-manager", content, nullptr));
  g_object_unref(content);
  auto* view = WEBKIT_WEB_VIEW(view_widget);
  if (!first_view_) first_view_ = view;
  page->window = window;
  page->view = view;

  GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(view, &clear);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, std::getenv("CORVELLA_DEVTOOLS") != nullptr);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

  GtkPage* raw = page.get();
  g_signal_connect(content, "script-message-received::corvella", G_CALLBACK(on_script_message), raw);
  webkit_user_content_manager_register_script_message_handler(content, kMessageChannel);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), raw);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), raw);
  g_signal_connect(view, "motion-notify-event", G_CALLBACK(on_motion), raw);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), raw);
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), raw);
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), raw);
  g_signal_connect(window, "size-allocate", G_CALLBACK(on_size_allocate), raw);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), raw);
  g_signal_connect(window, "notify::is-active", G_CALLBACK(on_active_changed), raw);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), raw);

  gtk_container_add(GTK_CONTAINER(window), view_widget);
  gtk_widget_show(view_widget);
  gtk_widget_realize(window);

  std::string uri = std::string(kPageOrigin) + definition.page;
  uri += (definition.page.find('?') == std::string::npos ? "?label=" : "&label=") + definition.label;
  pages_.emplace(definition.label, std::move(page));
  // The first page (the library, shown at start) loads alone; the hidden
  // ones follow once it is in, so it does not share the new web process.
  if (view == first_view_) {
    g_signal_connect(view, "load-changed", G_CALLBACK(on_first_page_load_changed), this);
    webkit_web_view_load_uri(view, uri.c_str());
  } else if (first_page_loaded_) {
    webkit_web_view_load_uri(view, uri.c_str());
  } else {
    deferred_loads_.emplace_back(view, uri);
  }
  return {};
}

bool GtkPlatform::has_window(std::string_view label) const { return find(label) != nullptr; }

Status GtkPlatform::show_window(std::string_view label) {
  auto page = require(label);
  if (!page) return page.error();
  fit_to_work_area(**page, false);
  (*page)->place_pending = true;
  gtk_widget_show((*page)->window);
  return {};
}

Status GtkPlatform::hide_window(std::string_view label) {
  auto page = require(label);
  if (!page) return page.error();
  gtk_widget_hide((*page)->window);
  return {};
}

Status GtkPlatform::focus_window(std::string_view label) {
  auto page = require(label);
  if (!page) return page.error();
  GtkWindow* window = GTK_WINDOW((*page)->window);
  // The server time lets the window manager accept the request as user-made.
  GdkWindow* gdk = gtk_widget_get_window((*page)->window);
  guint32 now = gdk && GDK_IS_X11_WINDOW(gdk) ? gdk_x11_get_server_time(gdk) : GDK_CURRENT_TIME;
  gtk_window_present_with_time(window, now);
  gtk_widget_grab_focus(GTK_WIDGET((*page)->view));
  return {};
}

Status GtkPlatform::close_window(std::string_view label) {
  auto page = require(label);
  if (!page) return page.error();
  // Goes through delete-event, so the shell's close rule decides.
  gtk_window_close(GTK_WINDOW((*page)->window));
  return {};
}

Status GtkPlatform::minimize_window(std::string_view label) {
  auto page = require(label);
  if (!page) return page.error();
  gtk_window_iconify(GTK_WINDOW((*page)->window));
  return {};
}

Status GtkPlatform::toggle_maximize_window(std::string_view label) {
  auto page = require(label);
  if (!page) return page.error();
  GtkWindow* window = GTK_WINDOW((*page)->window);
  if (gtk_window_is_maximized(window)) {
    gtk_window_unmaximize(window);
  } else {
    gtk_window_maximize(window);
  }
  return {};
}

Status GtkPlatform::start_dragging_window(std::string_view label) {
  auto page = require(label);
  if (!page) return page.error();
  const PointerPress& press = (*page)->last_press;
  if (press.button == 0) return Error{"no pointer press to drag the window '" + std::string(label) + "' with"};
  gtk_window_begin_move_drag(GTK_WINDOW((*page)->window), static_cast<gint>(press.button), press.root_x,
                             press.root_y, press.time);
  return {};
}

Status GtkPlatform::set_window_size(std::string_view label, int width, int height) {
  auto page = require(label);
  if (!page) return page.error();
  if (width <= 0 || height <= 0) return Error{"a window size must be positive"};
  // No larger than the usable part of its monitor; its place follows once the
  // window manager has applied the size.
  const Rect fitted = fit_inside(Rect{0, 0, width, height}, work_area_of((*page)->window));
  gtk_window_resize(GTK_WINDOW((*page)->window), fitted.width, fitted.height);
  (*page)->place_pending = gtk_widget_get_visible((*page)->window);
  return {};
}

Status GtkPlatform::set_window_position(std::string_view label, int x, int y) {
  auto page = require(label);
  if (!page) return page.error();
  // GTK positions windows in logical pixels.
  int scale = gtk_widget_get_scale_factor((*page)->window);
  if (scale < 1) scale = 1;
  gtk_window_move(GTK_WINDOW((*page)->window), x / scale, y / scale);
  return {};
}

Status GtkPlatform::set_window_background(std::string_view label, Rgba color) {
  auto page = require(label);
  if (!page) return page.error();
  GdkRGBA rgba{color.red / 255.0, color.green / 255.0, color.blue / 255.0, color.alpha / 255.0};
  webkit_web_view_set_background_color((*page)->view, &rgba);
  return {};
}

bool GtkPlatform::is_window_visible(std::string_view label) const {
  GtkPage* page = find(label);
  return page && gtk_widget_get_visible(page->window);
}

Status GtkPlatform::apply_window_material(std::string_view label, int corner_radius) {
  // X11 has no blurred material: the window stays transparent and the page
  // draws its rounded corners itself; without a compositor the window is cut
  // to them (update_shape).
  auto page = require(label);
  if (!page) return page.error();
  (*page)->corner_radius = corner_radius;
  update_shape(**page);
  return {};
}

namespace {

GdkMonitor* monitor_of(GtkWidget* window) {
  GdkDisplay* display = gtk_widget_get_display(window);
  GdkWindow* gdk = gtk_widget_get_window(window);
  GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(display, gdk) : nullptr;
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  return monitor;
}

}  // namespace

Rect work_area_of(GtkWidget* window) {
  GdkMonitor* monitor = monitor_of(window);
  if (!monitor) return {};
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);  // logical pixels, as GTK sizes windows
  return Rect{area.x, area.y, area.width, area.height};
}

void GtkPlatform::fit_to_work_area(GtkPage& page, bool move) {
  GtkWindow* window = GTK_WINDOW(page.window);
  if (gtk_window_is_maximized(window)) return;
  const Rect usable = work_area_of(page.window);
  if (usable.width <= 0 || usable.height <= 0) return;
  if (page.min_width) {
    GdkGeometry hints{};
    hints.min_width = fitted_minimum(*page.min_width, usable.width);
    hints.min_height = 1;  // no minimum height
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  Rect current{};
  gtk_window_get_size(window, &current.width, &current.height);
  if (move) gtk_window_get_position(window, &current.x, &current.y);
  const Rect fitted = fit_inside(current, usable);
  if (fitted.width != current.width || fitted.height != current.height) {
    gtk_window_resize(window, fitted.width, fitted.height);
  }
  if (!move) return;
  page.place_pending = false;
  if (fitted.x != current.x || fitted.y != current.y) gtk_window_move(window, fitted.x, fitted.y);
}

void GtkPlatform::update_shape(GtkPage& page) {
  GdkScreen* screen = gtk_widget_get_screen(page.window);
  // A compositor blends the transparent corners; a shape would only cost a
  // hard edge.
  if (page.corner_radius <= 0 || gdk_screen_is_composited(screen) ||
      gtk_window_is_maximized(GTK_WINDOW(page.window))) {
    gtk_widget_shape_combine_region(page.window, nullptr);
    return;
  }
  const int width = gtk_widget_get_allocated_width(page.window);
  const int height = gtk_widget_get_allocated_height(page.window);
  if (width <= 1 || height <= 1) return;  // not laid out yet
  cairo_region_t* region = cairo_region_create();
  for (const Rect& band : rounded_rect_bands(width, height, page.corner_radius)) {
    cairo_rectangle_int_t rect{band.x, band.y, band.width, band.height};
    cairo_region_union_rectangle(region, &rect);
  }
  gtk_widget_shape_combine_region(page.window, region);
  cairo_region_destroy(region);
}

void GtkPlatform::update_all_shapes() {
  for (auto& [label, page] : pages_) update_shape(*page);
}

void GtkPlatform::diagnostic(const std::string& line) {
  if (hooks_.on_diagnostic) hooks_.on_diagnostic(line);
}

Status GtkPlatform::configure_popover_window(std::string_view label) {
  auto page = require(label);
  if (!page) return page.error();
  GtkWindow* window = GTK_WINDOW((*page)->window);
  gtk_window_set_keep_above(window, TRUE);
  gtk_window_stick(window);
  gtk_window_set_skip_taskbar_hint(window, TRUE);
  gtk_window_set_skip_pager_hint(window, TRUE);
  return {};
}

void GtkPlatform::destroy_window(std::string_view label) {
  GtkPage* page = find(label);
  if (page && page->window) gtk_widget_destroy(page->window);
}

void GtkPlatform::send_to_page(std::string_view label, const std::string& message) {
  GtkPage* page = find(label);
  if (!page || !page->view) return;
  // The bridge client installs window.__corvella; the message is a JSON value.
  std::string script = "window.__corvella&&window.__corvella.receive(" + message + ")";
  webkit_web_view_evaluate_javascript(page->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

namespace {

struct ScriptCall {
  std::function<void(Result<std::string>)> done;
};

void on_script_finished(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ScriptCall> call(static_cast<ScriptCall*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (!value) {
    std::string message = error ? error->message : "the page script failed";
    g_clear_error(&error);
    call->done(Error{message});
    return;
  }
  gchar* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
  std::string text = json ? json : "null";
  g_free(json);
  g_object_unref(value);
  call->done(std::move(text));
}

}  // namespace

void GtkPlatform::run_page_script(std::string_view label, const std::string& function_body,
                                  std::function<void(Result<std::string>)> done) {
  GtkPage* page = find(label);
  if (!page || !page->view) {
    post_to_main([done = std::move(done), error = no_window(label)] { done(error); });
    return;
  }
  webkit_web_view_call_async_javascript_function(page->view, function_body.c_str(),
                                                 static_cast<gssize>(function_body.size()), nullptr, nullptr,
                                                 nullptr, nullptr, on_script_finished,
                                                 new ScriptCall{std::move(done)});
}

// --- application ------------------------------------------------------------

Status GtkPlatform::set_activation_policy(ActivationPolicy policy) {
  // Regular: the library and settings windows show in the taskbar; accessory:
  // no window of the app does.
  policy_ = policy;
  for (const char* label : {"main", "settings"}) {
    if (GtkPage* page = find(label)) {
      gtk_window_set_skip_taskbar_hint(GTK_WINDOW(page->window), policy == ActivationPolicy::accessory);
    }
  }
  return {};
}

Status GtkPlatform::write_clipboard_text(const std::string& text) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (!clipboard) return Error{"the clipboard is not available"};
  gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
  // Hand the text to a clipboard manager, if one runs, so it outlives us.
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  return {};
}

Status GtkPlatform::write_primary_text(const std::string& text) {
  GtkClipboard* primary = gtk_clipboard_get(GDK_SELECTION_PRIMARY);
  if (!primary) return Error{"the PRIMARY selection is not available"};
  gtk_clipboard_set_text(primary, text.data(), static_cast<gint>(text.size()));
  return {};
}

Status GtkPlatform::open_url(const std::string& url) {
  GError* error = nullptr;
  if (!gtk_show_uri_on_window(nullptr, url.c_str(), GDK_CURRENT_TIME, &error)) {
    std::string message = "cannot open " + url + ": " + (error ? error->message : "unknown error");
    g_clear_error(&error);
    return Error{message};
  }
  return {};
}

void GtkPlatform::load_deferred_pages() {
  first_page_loaded_ = true;
  for (auto& [view, uri] : deferred_loads_) webkit_web_view_load_uri(view, uri.c_str());
  deferred_loads_.clear();
}

// --- signal entry points ----------------------------------------------------

bool GtkPlatform::handle_close_request(GtkPage& page) {
  return hooks_.on_close_requested && hooks_.on_close_requested(page.label);
}

void GtkPlatform::handle_focus_change(GtkPage& page, bool focused) {
  if (hooks_.on_focus_changed) hooks_.on_focus_changed(page.label, focused);
}

void GtkPlatform::handle_page_message(GtkPage& page, const std::string& message) {
  if (hooks_.on_page_message) hooks_.on_page_message(page.label, message);
}

void GtkPlatform::handle_window_destroyed(GtkPage& page) {
  if (first_view_ == page.view) first_view_ = nullptr;
  std::string label = page.label;  // page is freed below
  pages_.erase(label);
}

// --- reaching the app from anywhere ------------------------------------------

namespace {

Display monitor_display(GdkMonitor* monitor) {
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  return Display{area.x * scale, area.y * scale, area.width * scale, area.height * scale, static_cast<double>(scale)};
}

GdkFilterReturn on_root_event(GdkXEvent* xevent, GdkEvent*, gpointer data) {
  return static_cast<GtkPlatform*>(data)->handle_root_key(xevent) ? GDK_FILTER_REMOVE : GDK_FILTER_CONTINUE;
}

struct AcceleratorData {
  GtkPlatform* owner;
  std::string id;
};

gboolean on_accelerator(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer data) {
  auto* accelerator = static_cast<AcceleratorData*>(data);
  accelerator->owner->handle_accelerator(accelerator->id);
  return TRUE;
}

void free_accelerator(gpointer data, GClosure*) { delete static_cast<AcceleratorData*>(data); }

gboolean on_tray_button(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
  static_cast<GtkPlatform*>(data)->handle_tray_button(event);
  return FALSE;
}

void on_tray_popup(GtkStatusIcon*, guint button, guint time, gpointer data) {
  static_cast<GtkPlatform*>(data)->popup_tray_menu(button, time);
}

void on_tray_item(GtkMenuItem* item, gpointer data) {
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "corvella-id"));
  static_cast<GtkPlatform*>(data)->handle_tray_menu_item(id ? id : "");
}

}  // namespace

std::vector<Display> GtkPlatform::displays() const {
  std::vector<Display> result;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return result;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    if (GdkMonitor* monitor = gdk_display_get_monitor(display, i)) result.push_back(monitor_display(monitor));
  }
  return result;
}

std::optional<Display> GtkPlatform::primary_display() const {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return std::nullopt;
  return monitor_display(monitor);
}

std::string GtkPlatform::frontmost_window() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return {};
  ::Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  Atom active = gdk_x11_get_xatom_by_name_for_display(display, "_NET_ACTIVE_WINDOW");
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  gdk_x11_display_error_trap_push(display);
  int read = XGetWindowProperty(xdisplay, DefaultRootWindow(xdisplay), active, 0, 1, False, XA_WINDOW, &type,
                                &format, &count, &after, &data);
  const int error = gdk_x11_display_error_trap_pop(display);
  std::string id;
  if (read == Success && error == 0 && data && type == XA_WINDOW && format == 32 && count == 1) {
    const unsigned long window = *reinterpret_cast<unsigned long*>(data);
    if (window != 0) {
      char text[32];
      std::snprintf(text, sizeof text, "0x%lx", window);
      id = text;
    }
  }
  if (data) XFree(data);
  return id;
}

bool GtkPlatform::synthetic_input_available() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  return XTestQueryExtension(GDK_DISPLAY_XDISPLAY(display), &event_base, &error_base, &major, &minor);
}

Activation GtkPlatform::activate_window(const std::string& window_id) {
  return x11::activate_window(display_name_, window_id);
}

std::unique_ptr<PasteKeys> GtkPlatform::open_paste_keys(const std::vector<PasteRule>& rules) {
  return x11::open_paste_keys(display_name_, rules);
}

Status GtkPlatform::grab_shortcut(const Shortcut& shortcut, std::function<void(KeyState)> handler) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return Error{"global shortcuts need an X11 display"};
  ::Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  const Window root = DefaultRootWindow(xdisplay);
  const KeySym keysym = XStringToKeysym(std::string(1, shortcut.key).c_str());
  const int keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(xdisplay, keysym);
  if (keycode == 0) return Error{std::string("the key '") + shortcut.key + "' is not on this keyboard"};
  unsigned modifiers = (shortcut.super ? Mod4Mask : 0) | (shortcut.alt ? Mod1Mask : 0) |
                       (shortcut.control ? ControlMask : 0) | (shortcut.shift ? ShiftMask : 0);
  // Num Lock's modifier bit, wherever the keymap put it.
  unsigned num_lock = 0;
  if (XModifierKeymap* map = XGetModifierMapping(xdisplay)) {
    const KeyCode num_lock_code = XKeysymToKeycode(xdisplay, XK_Num_Lock);
    for (int mod = 0; mod < 8 && num_lock_code; ++mod) {
      for (int k = 0; k < map->max_keypermod; ++k) {
        if (map->modifiermap[mod * map->max_keypermod + k] == num_lock_code) num_lock = 1u << mod;
      }
    }
    XFreeModifiermap(map);
  }
  const unsigned extras[] = {0, LockMask, num_lock, LockMask | num_lock};
  gdk_x11_display_error_trap_push(display);
  for (unsigned extra : extras) {
    XGrabKey(xdisplay, keycode, modifiers | extra, root, False, GrabModeAsync, GrabModeAsync);
  }
  const int error = gdk_x11_display_error_trap_pop(display);
  if (error != 0) {
    gdk_x11_display_error_trap_push(display);
    for (unsigned extra : extras) XUngrabKey(xdisplay, keycode, modifiers | extra, root);
    gdk_x11_display_error_trap_pop_ignored(display);
    char reason[64] = {};
    XGetErrorText(xdisplay, error, reason, sizeof reason);
    return Error{std::string("the global shortcut ") + (shortcut.super ? "Super+" : "") +
                 (shortcut.control ? "Ctrl+" : "") + (shortcut.alt ? "Alt+" : "") + (shortcut.shift ? "Shift+" : "") +
                 static_cast<char>(std::toupper(static_cast<unsigned char>(shortcut.key))) +
                 " is held by another application (X error: " + reason + ")"};
  }
  // Held keys then repeat as presses alone, which handle_root_key drops.
  XkbSetDetectableAutoRepeat(xdisplay, True, nullptr);
  shortcut_keycode_ = keycode;
  shortcut_modifiers_ = modifiers;
  shortcut_handler_ = std::move(handler);
  gdk_window_add_filter(nullptr, on_root_event, this);
  return {};
}

bool GtkPlatform::handle_root_key(void* raw) {
  auto* event = static_cast<XEvent*>(raw);
  if (event->type != KeyPress && event->type != KeyRelease) return false;
  if (static_cast<int>(event->xkey.keycode) != shortcut_keycode_) return false;
  const bool press = event->type == KeyPress;
  constexpr unsigned kRelevant = Mod4Mask | Mod1Mask | ControlMask | ShiftMask;
  // The modifiers may go up before the key: its release ends the press anyway.
  if (press && (event->xkey.state & kRelevant) != shortcut_modifiers_) return false;
  if (!press && !shortcut_down_) return false;
  if (press == shortcut_down_) return true;  // a key repeat
  shortcut_down_ = press;
  if (shortcut_handler_) shortcut_handler_(press ? KeyState::pressed : KeyState::released);
  return true;
}

Status GtkPlatform::install_accelerators(std::vector<Accelerator> accelerators,
                                         std::function<void(const std::string& id)> handler) {
  if (!accel_group_) accel_group_ = gtk_accel_group_new();
  for (const auto& accelerator : accelerators) {
    const guint keyval = gdk_unicode_to_keyval(static_cast<guint32>(accelerator.key));
    auto modifiers = static_cast<GdkModifierType>((accelerator.control ? GDK_CONTROL_MASK : 0) |
                                                  (accelerator.shift ? GDK_SHIFT_MASK : 0));
    if (!gtk_accelerator_valid(keyval, modifiers)) {
      return Error{"the accelerator for '" + accelerator.id + "' is not valid"};
    }
    GClosure* closure = g_cclosure_new(G_CALLBACK(on_accelerator), new AcceleratorData{this, accelerator.id},
                                       free_accelerator);
    gtk_accel_group_connect(accel_group_, keyval, modifiers, GTK_ACCEL_VISIBLE, closure);
  }
  for (auto& [label, page] : pages_) gtk_window_add_accel_group(GTK_WINDOW(page->window), accel_group_);
  accelerator_handler_ = std::move(handler);
  return {};
}

void GtkPlatform::handle_accelerator(const std::string& id) {
  if (accelerator_handler_) accelerator_handler_(id);
}

Status GtkPlatform::create_tray_icon(TrayIconSpec definition) {
  if (definition.width <= 0 || definition.height <= 0 ||
      definition.rgba.size() != static_cast<std::size_t>(definition.width) * static_cast<std::size_t>(definition.height) * 4) {
    return Error{"the tray icon's image does not match its size"};
  }
  GBytes* bytes = g_bytes_new(definition.rgba.data(), definition.rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, definition.width, definition.height,
                                                definition.width * 4);
  g_bytes_unref(bytes);
  if (!pixbuf) return Error{"cannot make the tray icon's image"};
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  tray_ = gtk_status_icon_new_from_pixbuf(pixbuf);
  g_object_unref(pixbuf);
  if (!tray_) return Error{"cannot create the tray icon"};
  gtk_status_icon_set_tooltip_text(tray_, definition.tooltip.c_str());
  gtk_status_icon_set_visible(tray_, TRUE);
  G_GNUC_END_IGNORE_DEPRECATIONS
  tray_menu_ = gtk_menu_new();
  g_object_ref_sink(tray_menu_);
  for (const auto& item : definition.menu) {
    GtkWidget* widget = item.id.empty() ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(item.text.c_str());
    if (!widget) return Error{"cannot create the tray menu item '" + item.text + "'"};
    if (!item.id.empty()) {
      g_object_set_data_full(G_OBJECT(widget), "corvella-id", g_strdup(item.id.c_str()), g_free);
      g_signal_connect(widget, "activate", G_CALLBACK(on_tray_item), this);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(tray_menu_), widget);
  }
  gtk_widget_show_all(tray_menu_);
  tray_menu_handler_ = std::move(definition.on_menu_item);
  tray_event_handler_ = std::move(definition.on_event);
  g_signal_connect(tray_, "button-press-event", G_CALLBACK(on_tray_button), this);
  g_signal_connect(tray_, "button-release-event", G_CALLBACK(on_tray_button), this);
  g_signal_connect(tray_, "popup-menu", G_CALLBACK(on_tray_popup), this);
  return {};
}

void GtkPlatform::handle_tray_button(GdkEventButton* event) {
  if (!tray_event_handler_) return;
  TrayEvent tray_event;
  tray_event.kind = event->type == GDK_2BUTTON_PRESS ? TrayEventKind::double_click : TrayEventKind::click;
  tray_event.button = event->button == 1 ? MouseButton::left : event->button == 3 ? MouseButton::right
                                                                                   : MouseButton::middle;
  tray_event.state = event->type == GDK_BUTTON_RELEASE ? ButtonState::up : ButtonState::down;
  GdkRectangle area{};
  GdkScreen* screen = nullptr;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  const gboolean known = gtk_status_icon_get_geometry(tray_, &screen, &area, nullptr);
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (known) {
    // GDK gives logical pixels; the shell works in physical ones.
    const int scale = std::max(1, gdk_window_get_scale_factor(gdk_get_default_root_window()));
    tray_event.icon = Rect{area.x * scale, area.y * scale, area.width * scale, area.height * scale};
  }
  tray_event_handler_(tray_event);
}

namespace {

// GTK drops a menu whose pointer and keyboard grab fails (another client
// holds one for a moment, such as a window manager finishing a move); the
// popup is tried again this often, this many times.
constexpr guint kTrayPopupRetryMs = 50;
constexpr int kTrayPopupAttempts = 20;

gboolean retry_tray_popup(gpointer data) {
  static_cast<GtkPlatform*>(data)->try_popup_tray_menu();
  return G_SOURCE_REMOVE;
}

}  // namespace

void GtkPlatform::popup_tray_menu(guint /*button*/, guint32 /*time*/) {
  if (!tray_menu_) return;
  if (tray_trigger_) gdk_event_free(tray_trigger_);
  tray_trigger_ = gtk_get_current_event();  // the press on the icon: where and with which device
  tray_popup_attempts_ = 0;
  try_popup_tray_menu();
}

void GtkPlatform::try_popup_tray_menu() {
  if (!tray_menu_ || gtk_widget_get_visible(tray_menu_)) return;
  gtk_menu_popup_at_pointer(GTK_MENU(tray_menu_), tray_trigger_);
  if (gtk_widget_get_visible(tray_menu_)) return;
  if (++tray_popup_attempts_ >= kTrayPopupAttempts) {
    diagnostic("The tray menu could not open: another application holds the pointer or the keyboard");
    return;
  }
  // A later grab cannot use the press's time, which is older than the other grab.
  if (tray_trigger_ && tray_trigger_->type == GDK_BUTTON_PRESS) tray_trigger_->button.time = GDK_CURRENT_TIME;
  g_timeout_add(kTrayPopupRetryMs, retry_tray_popup, this);
}

void GtkPlatform::handle_tray_menu_item(const std::string& id) {
  if (tray_menu_handler_) tray_menu_handler_(id);
}

std::unique_ptr<Platform> make_desktop_platform(DesktopOptions options) {
  return std::make_unique<GtkPlatform>(std::move(options));
}

}  // namespace corvella::platform
