// The application's windows: made from the shell's window table, shown,
// moved and sized inside the work area, and cut to their rounded corners.
#include <gdk/gdkx.h>
// Xlib defines Status as a macro; ours is a type.
#undef Status

#include <algorithm>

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
  static_cast<GtkPlatform*>(data)->load_deferred_pages();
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
  page->min_width = definition.min_width;
  page->corner_radius = definition.corner_radius;
  page->window = create_toplevel(definition);
  // Related views share one web process; the first view starts it.
  page->view = create_web_view(first_view_ ? nullptr : context(), first_view_);
  if (!first_view_) first_view_ = page->view;

  connect_view_signals(*page);
  connect_edge_signals(*page);
  connect_window_signals(*page);
  accelerators_.attach(GTK_WINDOW(page->window));
  gtk_container_add(GTK_CONTAINER(page->window), GTK_WIDGET(page->view));
  gtk_widget_show(GTK_WIDGET(page->view));
  gtk_widget_realize(page->window);

  WebKitWebView* view = page->view;
  const std::string uri = page_uri(definition.page, definition.label);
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

void GtkPlatform::load_deferred_pages() {
  first_page_loaded_ = true;
  for (auto& [view, uri] : deferred_loads_) webkit_web_view_load_uri(view, uri.c_str());
  deferred_loads_.clear();
}

void GtkPlatform::handle_window_destroyed(GtkPage& page) {
  if (first_view_ == page.view) first_view_ = nullptr;
  std::erase_if(deferred_loads_, [&](const auto& load) { return load.first == page.view; });
  std::string label = page.label;  // page is freed below
  pages_.erase(label);
}

bool GtkPlatform::has_window(std::string_view label) const { return find(label) != nullptr; }

Status GtkPlatform::show_window(std::string_view label) {
  return with_page(label, [&](GtkPage& page) -> Status {
    fit_to_work_area(page, false);
    page.place_pending = true;
    gtk_widget_show(page.window);
    return {};
  });
}

Status GtkPlatform::hide_window(std::string_view label) {
  return with_page(label, [](GtkPage& page) -> Status {
    gtk_widget_hide(page.window);
    return {};
  });
}

Status GtkPlatform::focus_window(std::string_view label) {
  return with_page(label, [](GtkPage& page) -> Status {
    // The server time lets the window manager accept the request as user-made.
    GdkWindow* gdk = gtk_widget_get_window(page.window);
    const guint32 now = gdk && GDK_IS_X11_WINDOW(gdk) ? gdk_x11_get_server_time(gdk) : GDK_CURRENT_TIME;
    gtk_window_present_with_time(GTK_WINDOW(page.window), now);
    gtk_widget_grab_focus(GTK_WIDGET(page.view));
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
    webkit_web_view_set_background_color(page.view, &rgba);
    return {};
  });
}

bool GtkPlatform::is_window_visible(std::string_view label) const {
  GtkPage* page = find(label);
  return page && gtk_widget_get_visible(page->window);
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
  if (page && page->window) gtk_widget_destroy(page->window);
}

void GtkPlatform::send_to_page(std::string_view label, const std::string& message) {
  GtkPage* page = find(label);
  if (page && page->view) deliver_to_page(page->view, message);
}

void GtkPlatform::run_page_script(std::string_view label, const std::string& function_body,
                                  std::function<void(Result<std::string>)> done) {
  GtkPage* page = find(label);
  if (!page || !page->view) {
    post_to_main([done = std::move(done), error = missing_window(label)] { done(error); });
    return;
  }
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

}  // namespace corvella::platform
