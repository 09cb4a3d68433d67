#include "platform/gtk/gtk_platform.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
// Xlib defines Status as a macro; ours is a type.
#undef Status

#include <glib-unix.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <utility>

#include "platform/gtk/gtk_startup_dialog.h"
#include "platform/linux/xdg_folders.h"
#include "platform/gtk/x11_input.h"

namespace corvella::platform {

namespace {

struct PostedTask {
  std::function<void()> task;
};

gboolean run_posted(gpointer data) {
  auto* posted = static_cast<PostedTask*>(data);
  posted->task();
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) { delete static_cast<PostedTask*>(data); }

template <int Signal>
gboolean on_end_signal(gpointer data) {
  static_cast<GtkPlatform*>(data)->handle_end_signal(Signal);
  return G_SOURCE_CONTINUE;
}

const char* signal_name(int signal) {
  switch (signal) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a signal";
  }
}

void on_composited_changed(GdkScreen*, gpointer data) {
  auto* platform = static_cast<GtkPlatform*>(data);
  platform->update_all_shapes();
  platform->compositing_changed();
}

}  // namespace

namespace {

std::filesystem::path places_file(const DesktopOptions& options) {
  auto base = xdg_user_folder(UserFolder::configuration, options.environment);
  return base ? *base / options.folder_name / "window-places.json" : std::filesystem::path();
}

}  // namespace

GtkPlatform::GtkPlatform(DesktopOptions options)
    : options_(std::move(options)),
      places_(places_file(options_), [this](const std::string& line) { diagnostic(line); }) {}

GtkPlatform::~GtkPlatform() {
  ending_ = true;
  for (guint source : signal_sources_) g_source_remove(source);
  if (view_source_) g_source_remove(view_source_);
  if (deferred_fallback_) g_source_remove(deferred_fallback_);
  if (trim_source_) g_source_remove(trim_source_);
  for (auto& [label, page] : pages_) {
    if (page->show_timeout) g_source_remove(page->show_timeout);
    if (page->reload_source) g_source_remove(page->reload_source);
    if (page->place_source) keep_place(*page);
    if (page->view) {
      g_signal_handlers_disconnect_by_data(page->view, page.get());
      g_signal_handlers_disconnect_by_data(page->view, this);
    }
    if (page->window) {
      g_signal_handlers_disconnect_by_data(page->window, page.get());
      gtk_widget_destroy(page->window);
    }
  }
  if (display_open_) {
    g_signal_handlers_disconnect_by_data(gdk_display_get_default_screen(gdk_display_get_default()), this);
  }
  // The tray, the accelerators and the shortcut release their own objects.
}

Error GtkPlatform::missing_window(std::string_view label) {
  return Error{"no window labelled '" + std::string(label) + "'"};
}

GtkPage* GtkPlatform::find(std::string_view label) const {
  auto it = pages_.find(label);
  return it == pages_.end() ? nullptr : it->second.get();
}

// --- event loop -------------------------------------------------------------

Status GtkPlatform::open_display() {
  // The windows are X11 windows (key grabs, XTest, EWMH all need X), in a
  // Wayland session through XWayland: the placement rules need absolute positions.
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* x_display = std::getenv("DISPLAY");
  wayland_session_ = wayland && *wayland;
  if (wayland_session_ && !(x_display && *x_display)) {
    return Error{std::string("this Wayland session ('") + wayland +
                 "') offers no XWayland (DISPLAY is not set); Corvella's windows need it: turn XWayland on in the "
                 "desktop's settings or install it (Debian and Ubuntu: xwayland)"};
  }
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
  catch_end_signals();
  GdkDisplay* display = gdk_display_get_default();
  display_name_ = gdk_display_get_name(display);
  x11::install_error_handler(GDK_DISPLAY_XDISPLAY(display));
  // A compositor that starts or stops changes whether the corners need cutting.
  g_signal_connect(gdk_display_get_default_screen(display), "composited-changed", G_CALLBACK(on_composited_changed),
                   this);
  look_watcher_.start([this] { apply_desktop_look(); });
  if (wayland_session_) start_wayland_services();
  return {};
}

int GtkPlatform::run(PlatformHooks hooks) {
  hooks_ = std::move(hooks);
  exit_status_ = 0;
  catch_end_signals();
  // An end asked for before the loop ran (none since): the shell quits at once.
  if (std::exchange(end_pending_, false)) post_to_main([this] { handle_end_request(); });
  // The end of a GNOME session takes the same way as the signals.
  session_.start(options_.folder_name, [this] { handle_end_request(); }, [this](const std::string& line) {
    diagnostic(line);
  });
  if (hooks_.on_ready) post_to_main(hooks_.on_ready);
  // Posted after on_ready, so hand-overs that waited arrive once it ran.
  instance_.set_handler([this](const std::vector<std::string>& arguments) {
    if (hooks_.on_command_line) hooks_.on_command_line(arguments);
  });
  gtk_main();
  // The hooks belong to the shell that ran this loop, which may be gone
  // before a later dialog's loop delivers anything.
  hooks_ = {};
  return exit_status_;
}

void GtkPlatform::quit(int status) {
  ending_ = true;
  instance_.stop_accepting();
  session_.confirm_end();
  exit_status_ = status;
  if (gtk_main_level() > 0) gtk_main_quit();
}

void GtkPlatform::post_to_main(std::function<void()> task) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new PostedTask{std::move(task)}, free_posted);
}

void GtkPlatform::post_to_main_after(std::chrono::milliseconds delay, std::function<void()> task) {
  const auto milliseconds = static_cast<guint>(std::max<std::chrono::milliseconds::rep>(delay.count(), 0));
  g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds, run_posted, new PostedTask{std::move(task)}, free_posted);
}

InstanceClaim GtkPlatform::claim_instance(const InstanceRequest& request) { return instance_.claim(request); }

StartupChoice GtkPlatform::ask_startup_problem(const StartupProblem& problem) {
  if (!display_open_ || end_pending_) return StartupChoice::quit;
  StartupDialog dialog(problem);
  startup_dialog_ = &dialog;
  const StartupChoice choice = dialog.run();
  startup_dialog_ = nullptr;
  return choice;
}

void GtkPlatform::catch_end_signals() {
  if (!signal_sources_.empty()) return;
  // The session manager's SIGTERM, Ctrl+C in a terminal and a closed
  // terminal end the app through the shell's quit, so edits are stored; a
  // start-up dialog they find open is answered with quit.
  signal_sources_ = {g_unix_signal_add(SIGTERM, on_end_signal<SIGTERM>, this),
                     g_unix_signal_add(SIGINT, on_end_signal<SIGINT>, this),
                     g_unix_signal_add(SIGHUP, on_end_signal<SIGHUP>, this)};
}

void GtkPlatform::diagnostic(const std::string& line) {
  if (hooks_.on_diagnostic) {
    hooks_.on_diagnostic(line);
  } else if (options_.diagnostic) {
    options_.diagnostic(line);
  }
}

// --- signal entry points ----------------------------------------------------

void GtkPlatform::handle_end_signal(int signal) {
  diagnostic(std::string("Received ") + signal_name(signal) + "; quitting");
  handle_end_request();
}

void GtkPlatform::handle_end_request() {
  // The session's end also ends the web processes: nothing is loaded again.
  ending_ = true;
  if (startup_dialog_) {
    startup_dialog_->answer_quit();
    return;
  }
  // Outside the loop (before run(), or after it ended) the hooks' shell may
  // be gone: the next dialog or the next run() takes the request.
  if (gtk_main_level() == 0) {
    end_pending_ = true;
    return;
  }
  if (hooks_.on_end_requested) {
    hooks_.on_end_requested();
    return;
  }
  quit(0);
}

bool GtkPlatform::handle_close_request(GtkPage& page) {
  return hooks_.on_close_requested && hooks_.on_close_requested(page.label);
}

void GtkPlatform::handle_focus_change(GtkPage& page, bool focused) {
  if (hooks_.on_focus_changed) hooks_.on_focus_changed(page.label, focused);
}

void GtkPlatform::handle_page_message(GtkPage& page, const std::string& message) {
  if (hooks_.on_page_message) hooks_.on_page_message(page.label, message);
}

// --- the owned parts ----------------------------------------------------------

Status GtkPlatform::grab_shortcut(const Shortcut& shortcut, std::function<void(KeyState)> handler) {
  if (wayland_session_) return grab_wayland_shortcut(shortcut, std::move(handler));
  return shortcut_.grab(shortcut, std::move(handler));
}

Status GtkPlatform::install_accelerators(std::vector<Accelerator> accelerators,
                                         std::function<void(const std::string& id)> handler) {
  if (auto installed = accelerators_.install(accelerators, std::move(handler)); !installed) return installed;
  for (auto& [label, page] : pages_) accelerators_.attach(GTK_WINDOW(page->window));
  return {};
}

Status GtkPlatform::create_tray_icon(TrayIconSpec definition) { return tray_.create(std::move(definition)); }

void GtkPlatform::set_tray_tooltip(const std::string& text) { tray_.set_tooltip(text); }

std::unique_ptr<Platform> make_desktop_platform(DesktopOptions options) {
  return std::make_unique<GtkPlatform>(std::move(options));
}

}  // namespace corvella::platform
