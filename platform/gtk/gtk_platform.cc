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
#include <utility>

#include "platform/gtk/gtk_startup_dialog.h"
#include "platform/gtk/gtk_web_context.h"
#include "platform/gtk/x11_input.h"

namespace corvella::platform {

namespace {

// Name of the script message channel pages post to.
constexpr const char* kMessageChannel = "corvella";

Error no_window(std::string_view label) { return Error{"no window labelled '" + std::string(label) + "'"}; }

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

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* page = static_cast<GtkPage*>(data);
  if (event->type == GDK_BUTTON_PRESS) {
    page->last_press = {event->button, static_cast<gint>(event->x_root),
                        static_cast<gint>(event->y_root), event->time};
  }
  return FALSE;  // the page still gets the press
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* page = static_cast<GtkPage*>(data);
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
  gtk_window_resize(GTK_WINDOW((*page)->window), width, height);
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

Status GtkPlatform::apply_window_material(std::string_view label, int /*corner_radius*/) {
  // X11 has no blurred material: the window stays transparent and the page
  // draws its rounded corners itself.
  auto page = require(label);
  if (!page) return page.error();
  return {};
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

void on_tray_popup(GtkStatusIcon*, guint, guint, gpointer data) { static_cast<GtkPlatform*>(data)->popup_tray_menu(); }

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

std::unique_ptr<PasteKeys> GtkPlatform::open_paste_keys() { return x11::open_paste_keys(display_name_); }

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

void GtkPlatform::popup_tray_menu() {
  if (tray_menu_) gtk_menu_popup_at_pointer(GTK_MENU(tray_menu_), nullptr);
}

void GtkPlatform::handle_tray_menu_item(const std::string& id) {
  if (tray_menu_handler_) tray_menu_handler_(id);
}

std::unique_ptr<Platform> make_desktop_platform(DesktopOptions options) {
  return std::make_unique<GtkPlatform>(std::move(options));
}

}  // namespace corvella::platform
