// The application's windows: made from the shell's window table, shown,
// moved and sized inside the work area, and cut to their rounded corners.
#include <gdk/gdkx.h>
// Xlib defines Status as a macro; ours is a type.
#undef Status

#include <malloc.h>

#include <algorithm>
#include <chrono>

#include "platform/gtk/gtk_displays.h"
#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/gtk_web_context.h"
#include "platform/gtk/web_view.h"
#include "platform/window_geometry.h"

namespace corvella::platform {

namespace {

void on_first_page_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_first_page_load_changed), data);
  static_cast<GtkPlatform*>(data)->handle_first_page_loaded();
}

// An answer this large leaves freed memory worth handing back to the system,
// once the burst of answers it belongs to is over.
constexpr std::size_t kLargeMessageBytes = 256 * 1024;
constexpr guint kTrimDelayMs = 1000;

// How long after the first page has loaded the other views wait for it to say it has drawn.
constexpr guint kDeferredViewsWaitMs = 1500;

gboolean on_deferred_fallback(gpointer data) {
  static_cast<GtkPlatform*>(data)->handle_first_page_wait_over();
  return G_SOURCE_REMOVE;
}

// How long a shown window waits for its page before it is mapped anyway.
constexpr guint kFirstLoadWaitMs = 2000;
constexpr std::size_t kReloadsPerMinute = 3;
// A session's end signals the app and its web processes together, and the
// app can see a page end before its own signal arrives (GLib hands signals
// over through another thread). The reload waits this long, so a quit that is
// on its way starts no new web process.
constexpr guint kReloadGraceMs = 500;

void on_page_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_page_load_changed), data);
  auto* page = static_cast<GtkPage*>(data);
  page->owner->handle_page_loaded(*page);
}

void on_reload_leader_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_FINISHED) static_cast<GtkPlatform*>(data)->handle_reload_leader_done();
}

gboolean on_reload_leader_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer data) {
  static_cast<GtkPlatform*>(data)->handle_reload_leader_done();
  return FALSE;
}

gboolean on_show_timeout(gpointer data) {
  auto* page = static_cast<GtkPage*>(data);
  page->show_timeout = 0;
  page->owner->handle_page_loaded(*page);
  return G_SOURCE_REMOVE;
}

void cancel_pending_show(GtkPage& page) {
  page.show_pending = false;
  page.focus_pending = false;
  if (page.show_timeout) g_source_remove(std::exchange(page.show_timeout, 0));
}

// A minimum width only; any height will do.
void set_minimum_width(GtkWindow* window, int width) {
  GdkGeometry hints{};
  hints.min_width = width;
  hints.min_height = 1;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
}

GtkWidget* create_toplevel(const WindowSpec& definition) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), definition.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), definition.width, definition.height);
  gtk_window_set_resizable(GTK_WINDOW(window), definition.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_keep_above(GTK_WINDOW(window), definition.always_on_top);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), definition.skip_taskbar);
  if (definition.min_width) set_minimum_width(GTK_WINDOW(window), *definition.min_width);
  // Transparent: the page draws everything, corners included.
  gtk_widget_set_app_paintable(window, TRUE);
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window))) {
    gtk_widget_set_visual(window, rgba);
  }
  return window;
}

}  // namespace

WebKitWebContext* GtkPlatform::context() {
  if (!context_) context_.reset(create_web_context(options_));
  return context_.get();
}

Status GtkPlatform::create_window(const WindowSpec& definition) {
  if (find(definition.label)) return Error{"a window labelled '" + definition.label + "' already exists"};
  auto page = std::make_unique<GtkPage>();
  page->label = definition.label;
  page->owner = this;
  page->role = definition.role;
  page->resizable = definition.resizable;
  page->remember_place = definition.remember_place;
  page->min_width = definition.min_width;
  page->corner_radius = definition.corner_radius;
  page->uri = page_uri(definition.page, definition.label);
  page->window = create_toplevel(definition);
  connect_window_signals(*page);
  accelerators_.attach(GTK_WINDOW(page->window));
  gtk_widget_realize(page->window);
  GtkPage& created = *page;
  pages_.emplace(definition.label, std::move(page));
  // The first page (the one wanted first) gets its view and loads at once,
  // alone in the new web process. Making a view costs the main thread a lot,
  // so the others are made once that page is in, one per idle turn of the
  // loop, or at once when one of them is needed before that.
  if (!first_view_) {
    ensure_view(created);
  } else {
    pending_views_.push_back(created.label);
  }
  return {};
}

void GtkPlatform::ensure_view(GtkPage& page) {
  if (page.view) return;
  std::erase(pending_views_, page.label);
  // Related views share one web process; the first view starts it.
  page.view = create_web_view(first_view_ ? nullptr : context(), first_view_);
  const bool first = !first_view_;
  if (first) first_view_ = page.view;
  connect_view_signals(page);
  connect_edge_signals(page);
  set_page_start_script(page.view, desktop_look_script(look_watcher_.look()));
  set_page_text_size(page.view, look_watcher_.look().font_pixels);
  if (page.background) webkit_web_view_set_background_color(page.view, &*page.background);
  gtk_container_add(GTK_CONTAINER(page.window), GTK_WIDGET(page.view));
  gtk_widget_show(GTK_WIDGET(page.view));
  if (first) g_signal_connect(page.view, "load-changed", G_CALLBACK(on_first_page_load_changed), this);
  g_signal_connect(page.view, "load-changed", G_CALLBACK(on_page_load_changed), &page);
  webkit_web_view_load_uri(page.view, page.uri.c_str());
}

void GtkPlatform::handle_page_loaded(GtkPage& page) {
  page.page_loaded = true;
  if (page.show_pending) map_window(page);
}

// A window whose page is gone shows nothing and answers nothing: its page is
// loaded again, unless that keeps ending too.
void GtkPlatform::handle_web_process_ended(GtkPage& page, const std::string& why, bool known) {
  if (ending_) return;
  if (known || page.reload_reason.empty()) page.reload_reason = why;
  if (page.reload_source) return;
  page.reload_source = g_timeout_add(
      kReloadGraceMs,
      [](gpointer data) {
        auto* ended = static_cast<GtkPage*>(data);
        ended->reload_source = 0;
        ended->owner->reload_ended_page(*ended);
        return G_SOURCE_REMOVE;
      },
      &page);
}

void GtkPlatform::reload_ended_page(GtkPage& page) {
  const std::string why = std::exchange(page.reload_reason, {});
  // The end came after the reload was queued: a session's end ends the web
  // processes too, and a new one must not start while quitting.
  if (ending_) return;
  const auto now = std::chrono::steady_clock::now();
  std::erase_if(page.reloads, [now](auto at) { return now - at > std::chrono::minutes(1); });
  if (page.reloads.size() >= kReloadsPerMinute) {
    diagnostic("The page of the '" + page.label + "' window ended again (" + why +
               "); it stays blank until Corvella starts again");
    return;
  }
  page.reloads.push_back(now);
  diagnostic("The page of the '" + page.label + "' window ended (" + why + "); loading it again");
  if (!reload_leader_.empty() && reload_leader_ != page.label) {
    if (std::ranges::find(reload_waiting_, page.label) == reload_waiting_.end()) reload_waiting_.push_back(page.label);
    return;
  }
  if (reload_leader_.empty()) {
    reload_leader_ = page.label;
    g_signal_connect(page.view, "load-changed", G_CALLBACK(on_reload_leader_load_changed), this);
    g_signal_connect(page.view, "load-failed", G_CALLBACK(on_reload_leader_load_failed), this);
  }
  webkit_web_view_load_uri(page.view, page.uri.c_str());
}

void GtkPlatform::handle_reload_leader_done() {
  if (GtkPage* leader = find(reload_leader_); leader && leader->view) {
    g_signal_handlers_disconnect_by_func(leader->view, reinterpret_cast<gpointer>(on_reload_leader_load_changed), this);
    g_signal_handlers_disconnect_by_func(leader->view, reinterpret_cast<gpointer>(on_reload_leader_load_failed), this);
  }
  reload_leader_.clear();
  if (ending_) return reload_waiting_.clear();
  for (const std::string& label : std::exchange(reload_waiting_, {})) {
    if (GtkPage* page = find(label); page && page->view) webkit_web_view_load_uri(page->view, page->uri.c_str());
  }
}

void GtkPlatform::map_window(GtkPage& page) {
  const bool focus = page.focus_pending;
  cancel_pending_show(page);
  if (page.remember_place && !std::exchange(page.place_restored, true)) {
    places_.restore(page.label, GTK_WINDOW(page.window));
  }
  fit_to_work_area(page, false);
  page.place_pending = true;
  gtk_widget_show(page.window);
  if (page.role == WindowRole::floating) tray_.set_tooltip_allowed(false);
  if (focus) focus_now(page);
}

void GtkPlatform::focus_now(GtkPage& page) {
  // The server time lets the window manager accept the request as user-made.
  GdkWindow* gdk = gtk_widget_get_window(page.window);
  const guint32 now = gdk && GDK_IS_X11_WINDOW(gdk) ? gdk_x11_get_server_time(gdk) : GDK_CURRENT_TIME;
  gtk_window_present_with_time(GTK_WINDOW(page.window), now);
  gtk_widget_grab_focus(GTK_WIDGET(page.view));
}

namespace {

gboolean make_next_view(gpointer data) {
  return static_cast<GtkPlatform*>(data)->make_next_pending_view() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

}  // namespace

void GtkPlatform::handle_first_page_loaded() {
  if (deferred_started_ || deferred_fallback_) return;
  deferred_fallback_ = g_timeout_add(kDeferredViewsWaitMs, on_deferred_fallback, this);
}

void GtkPlatform::handle_first_page_wait_over() {
  deferred_fallback_ = 0;  // this source ends as it returns
  load_deferred_pages();
}

// The first page has drawn: the other pages (same web process, same script
// thread) no longer hold it up.
void GtkPlatform::note_page_drawn(std::string_view label) {
  const GtkPage* page = find(label);
  if (page && page->view && page->view == first_view_) load_deferred_pages();
}

void GtkPlatform::load_deferred_pages() {
  if (ending_ || std::exchange(deferred_started_, true)) return;
  if (deferred_fallback_) g_source_remove(std::exchange(deferred_fallback_, 0));
  // Below the priority of drawing, so the first page paints before the next view is made.
  if (!pending_views_.empty() && view_source_ == 0) {
    view_source_ = g_idle_add_full(G_PRIORITY_LOW, make_next_view, this, nullptr);
  }
}

bool GtkPlatform::make_next_pending_view() {
  // A view made while quitting would start a web process in place of the one
  // the session's end just took.
  if (ending_) {
    view_source_ = 0;
    return false;
  }
  while (!pending_views_.empty()) {
    GtkPage* page = find(pending_views_.front());
    if (!page) {
      pending_views_.erase(pending_views_.begin());
      continue;
    }
    ensure_view(*page);
    break;
  }
  if (!pending_views_.empty()) return true;
  view_source_ = 0;
  return false;
}

// Configure events come in bursts while a window is dragged or sized.
constexpr guint kPlaceSettleMs = 500;

void GtkPlatform::note_window_placed(GtkPage& page) {
  if (!page.remember_place || !gtk_widget_get_visible(page.window)) return;
  if (page.place_source) g_source_remove(page.place_source);
  page.place_source = g_timeout_add(
      kPlaceSettleMs,
      [](gpointer data) {
        auto* placed = static_cast<GtkPage*>(data);
        placed->place_source = 0;
        placed->owner->keep_place(*placed);
        return G_SOURCE_REMOVE;
      },
      &page);
}

void GtkPlatform::keep_place(GtkPage& page) {
  if (page.place_source) g_source_remove(std::exchange(page.place_source, 0));
  places_.remember(page.label, GTK_WINDOW(page.window));
}

void GtkPlatform::handle_window_destroyed(GtkPage& page) {
  cancel_pending_show(page);
  if (page.place_source) g_source_remove(std::exchange(page.place_source, 0));
  if (page.reload_source) g_source_remove(std::exchange(page.reload_source, 0));
  // The view goes after this handler, and tells of its page's end as it goes.
  if (page.view) g_signal_handlers_disconnect_by_data(page.view, &page);
  std::erase(reload_waiting_, page.label);
  if (reload_leader_ == page.label) handle_reload_leader_done();
  if (first_view_ == page.view) first_view_ = nullptr;
  std::erase(pending_views_, page.label);
  std::string label = page.label;  // page is freed below
  pages_.erase(label);
}

bool GtkPlatform::has_window(std::string_view label) const { return find(label) != nullptr; }

Status GtkPlatform::show_window(std::string_view label) {
  return with_page(label, [&](GtkPage& page) -> Status {
    ensure_view(page);
    if (!gtk_widget_get_visible(page.window) && !page.show_pending) page.active_since_shown = false;
    // Mapped before its page has loaded, a window would show blank.
    if (!page.page_loaded && !gtk_widget_get_visible(page.window)) {
      if (!page.show_pending) {
        page.show_pending = true;
        page.show_timeout = g_timeout_add(kFirstLoadWaitMs, on_show_timeout, &page);
      }
      return {};
    }
    map_window(page);
    return {};
  });
}

Status GtkPlatform::hide_window(std::string_view label) {
  return with_page(label, [this](GtkPage& page) -> Status {
    cancel_pending_show(page);
    if (page.remember_place && gtk_widget_get_visible(page.window)) keep_place(page);
    gtk_widget_hide(page.window);
    const bool floating_shown = std::ranges::any_of(pages_, [](const auto& entry) {
      return entry.second->role == WindowRole::floating && gtk_widget_get_visible(entry.second->window);
    });
    tray_.set_tooltip_allowed(!floating_shown);
    return {};
  });
}

Status GtkPlatform::focus_window(std::string_view label) {
  return with_page(label, [this](GtkPage& page) -> Status {
    ensure_view(page);
    // Presenting would map it now; it is focused once it is mapped.
    if (page.show_pending) {
      page.focus_pending = true;
      return {};
    }
    focus_now(page);
    return {};
  });
}

Status GtkPlatform::close_window(std::string_view label) {
  return with_page(label, [](GtkPage& page) -> Status {
    // Goes through delete-event, so the shell's close rule decides.
    gtk_window_close(GTK_WINDOW(page.window));
    return {};
  });
}

Status GtkPlatform::minimize_window(std::string_view label) {
  return with_page(label, [](GtkPage& page) -> Status {
    gtk_window_iconify(GTK_WINDOW(page.window));
    return {};
  });
}

Status GtkPlatform::toggle_maximize_window(std::string_view label) {
  return with_page(label, [](GtkPage& page) -> Status {
    GtkWindow* window = GTK_WINDOW(page.window);
    if (gtk_window_is_maximized(window)) {
      gtk_window_unmaximize(window);
    } else {
      gtk_window_maximize(window);
    }
    return {};
  });
}

Status GtkPlatform::start_dragging_window(std::string_view label) {
  return with_page(label, [&](GtkPage& page) -> Status {
    const PointerPress& press = page.last_press;
    if (press.button == 0) return Error{"no pointer press to drag the window '" + std::string(label) + "' with"};
    gtk_window_begin_move_drag(GTK_WINDOW(page.window), static_cast<gint>(press.button), press.root_x, press.root_y,
                               press.time);
    return {};
  });
}

Status GtkPlatform::set_window_size(std::string_view label, int width, int height) {
  return with_page(label, [&](GtkPage& page) -> Status {
    if (width <= 0 || height <= 0) return Error{"a window size must be positive"};
    // No larger than the usable part of its monitor; its place follows once
    // the window manager has applied the size.
    const Rect fitted = fit_inside(Rect{0, 0, width, height}, work_area_of(page.window));
    gtk_window_resize(GTK_WINDOW(page.window), fitted.width, fitted.height);
    page.place_pending = gtk_widget_get_visible(page.window);
    return {};
  });
}

Status GtkPlatform::set_window_position(std::string_view label, int x, int y) {
  return with_page(label, [&](GtkPage& page) -> Status {
    // GTK positions windows in logical pixels.
    const int scale = std::max(1, gtk_widget_get_scale_factor(page.window));
    gtk_window_move(GTK_WINDOW(page.window), x / scale, y / scale);
    return {};
  });
}

Status GtkPlatform::set_window_background(std::string_view label, Rgba color) {
  return with_page(label, [&](GtkPage& page) -> Status {
    GdkRGBA rgba{color.red / 255.0, color.green / 255.0, color.blue / 255.0, color.alpha / 255.0};
    page.background = rgba;
    if (page.view) webkit_web_view_set_background_color(page.view, &rgba);
    return {};
  });
}

bool GtkPlatform::is_window_visible(std::string_view label) const {
  GtkPage* page = find(label);
  return page && (gtk_widget_get_visible(page->window) || page->show_pending);
}

Status GtkPlatform::apply_window_material(std::string_view label, int corner_radius) {
  // X11 has no blurred material: the window stays transparent and the page
  // draws its rounded corners itself; without a compositor the window is cut
  // to them (update_shape).
  return with_page(label, [&](GtkPage& page) -> Status {
    page.corner_radius = corner_radius;
    update_shape(page);
    return {};
  });
}

Status GtkPlatform::configure_popover_window(std::string_view label) {
  return with_page(label, [](GtkPage& page) -> Status {
    GtkWindow* window = GTK_WINDOW(page.window);
    gtk_window_set_keep_above(window, TRUE);
    gtk_window_stick(window);
    gtk_window_set_skip_taskbar_hint(window, TRUE);
    gtk_window_set_skip_pager_hint(window, TRUE);
    return {};
  });
}

Status GtkPlatform::set_activation_policy(ActivationPolicy policy) {
  // Regular: the normal windows show in the taskbar; accessory: no window of
  // the app does (the floating ones never do).
  for (auto& [label, page] : pages_) {
    if (page->role != WindowRole::normal) continue;
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(page->window), policy == ActivationPolicy::accessory);
  }
  return {};
}

void GtkPlatform::destroy_window(std::string_view label) {
  GtkPage* page = find(label);
  if (!page || !page->window) return;
  // Quitting: the place it is left in is where it opens next time.
  if (page->remember_place && gtk_widget_get_visible(page->window)) keep_place(*page);
  gtk_widget_destroy(page->window);
}

void GtkPlatform::send_to_page(std::string_view label, const std::string& message) {
  GtkPage* page = find(label);
  if (page && page->view) deliver_to_page(page->view, message);
  if (message.size() >= kLargeMessageBytes) schedule_memory_trim();
}

namespace {

gboolean on_trim_memory(gpointer data) {
  static_cast<GtkPlatform*>(data)->trim_memory();
  return G_SOURCE_REMOVE;
}

}  // namespace

void GtkPlatform::schedule_memory_trim() {
  if (trim_source_) return;
  trim_source_ = g_timeout_add_full(G_PRIORITY_LOW, kTrimDelayMs, on_trim_memory, this, nullptr);
}

void GtkPlatform::trim_memory() {
  trim_source_ = 0;
#ifdef __GLIBC__
  // The database worker builds a large answer in its own malloc arena; freed,
  // those pages stay with the process (about 20 MB after a 10,000-prompt
  // list) until they are handed back.
  malloc_trim(0);
#endif
}

void GtkPlatform::run_page_script(std::string_view label, const std::string& function_body,
                                  std::function<void(Result<std::string>)> done) {
  GtkPage* page = find(label);
  if (!page) {
    post_to_main([done = std::move(done), error = missing_window(label)] { done(error); });
    return;
  }
  ensure_view(*page);
  call_page_function(page->view, function_body, std::move(done));
}

// --- placement and shape ----------------------------------------------------

void GtkPlatform::fit_to_work_area(GtkPage& page, bool move) {
  GtkWindow* window = GTK_WINDOW(page.window);
  if (gtk_window_is_maximized(window)) return;
  const Rect usable = work_area_of(page.window);
  if (usable.width <= 0 || usable.height <= 0) return;
  if (page.min_width) set_minimum_width(window, fitted_minimum(*page.min_width, usable.width));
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

void GtkPlatform::apply_desktop_look() {
  const std::string script = desktop_look_script(look_watcher_.look());
  for (auto& [label, page] : pages_) {
    if (!page->view) continue;  // made later, with the look as it is then
    set_page_start_script(page->view, script);
    set_page_text_size(page->view, look_watcher_.look().font_pixels);
    call_page_function(page->view, script, [this, label = label](Result<std::string> done) {
      if (!done) diagnostic("The '" + label + "' window did not take the desktop's look: " + done.error().message);
    });
  }
}

}  // namespace corvella::platform
