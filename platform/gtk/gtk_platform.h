// The real desktop on Linux: GTK 3 windows holding WebKitGTK views, on X11.
// The class holds the loop and the windows; the tray, the global shortcut
// and the accelerators are parts it owns, each in its own file.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/desktop.h"
#include "platform/gtk/desktop_look_watcher.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/gtk_accelerators.h"
#include "platform/gtk/gtk_instance.h"
#include "platform/gtk/gtk_session.h"
#include "platform/gtk/gtk_page.h"
#include "platform/gtk/gtk_shortcut.h"
#include "platform/gtk/gtk_startup_dialog.h"
#include "platform/gtk/gtk_tray.h"
#include "platform/gtk/portal_keyboard.h"
#include "platform/gtk/portal_shortcuts.h"
#include "platform/gtk/window_places.h"
#include "platform/linux/linux_platform.h"
#include "platform/wayland/data_control.h"

namespace corvella::platform {

class GtkPlatform final : public LinuxPlatform {
 public:
  explicit GtkPlatform(DesktopOptions options);
  ~GtkPlatform() override;

  // gtk_platform.cc: the loop
  Status open_display() override;
  int run(PlatformHooks hooks) override;
  void quit(int status) override;
  void post_to_main(std::function<void()> task) override;
  void post_to_main_after(std::chrono::milliseconds delay, std::function<void()> task) override;
  InstanceClaim claim_instance(const InstanceRequest& request) override;
  StartupChoice ask_startup_problem(const StartupProblem& problem) override;

  // gtk_windows.cc
  Status create_window(const WindowSpec& definition) override;
  bool has_window(std::string_view label) const override;
  Status show_window(std::string_view label) override;
  Status hide_window(std::string_view label) override;
  Status focus_window(std::string_view label) override;
  Status close_window(std::string_view label) override;
  Status minimize_window(std::string_view label) override;
  Status toggle_maximize_window(std::string_view label) override;
  Status start_dragging_window(std::string_view label) override;
  Status set_window_size(std::string_view label, int width, int height) override;
  Status set_window_position(std::string_view label, int x, int y) override;
  Status set_window_background(std::string_view label, Rgba color) override;
  bool is_window_visible(std::string_view label) const override;
  Status apply_window_material(std::string_view label, int corner_radius) override;
  Status configure_popover_window(std::string_view label) override;
  void destroy_window(std::string_view label) override;
  void send_to_page(std::string_view label, const std::string& message) override;
  void note_page_drawn(std::string_view label) override;
  void run_page_script(std::string_view label, const std::string& function_body,
                       std::function<void(Result<std::string>)> done) override;
  Status set_activation_policy(ActivationPolicy policy) override;

  // gtk_input.cc: clipboard, links and reaching other windows
  Status write_clipboard_text(const std::string& text) override;
  void read_clipboard_text(std::function<void(std::optional<std::string>)> done) override;
  Status write_primary_text(const std::string& text) override;
  // gtk_selections.cc: the user's clipboard kept across a paste
  void save_selection(Selection selection, std::size_t cap, std::chrono::milliseconds time_limit,
                      std::function<void(SavedSelection)> done) override;
  Status offer_passing_text(Selection selection, const std::string& text, std::function<void()> on_read) override;
  Result<bool> restore_selection(Selection selection, const SavedSelection& saved) override;
  // gtk_file_dialog.cc
  void choose_paths(const PathDialog& dialog, std::function<void(std::vector<std::filesystem::path>)> done) override;
  // gtk_clipboard_keeper.cc
  Status keep_clipboard_text(const MakeClipboardText& make_text) override;
  Status open_url(const std::string& url) override;
  std::string frontmost_window() override;
  bool synthetic_input_available() override;
  std::string synthetic_input_name() const override;
  Activation activate_window(const std::string& window_id) override;
  std::unique_ptr<PasteKeys> open_paste_keys(const std::vector<PasteRule>& rules) override;
  Status press_left_arrow(int count) override;

  // gtk_displays.cc
  std::vector<Display> displays() const override;
  std::optional<Display> primary_display() const override;

  // gtk_platform.cc: handed to the owned parts
  Status grab_shortcut(const Shortcut& shortcut, std::function<void(KeyState)> handler) override;
  Status install_accelerators(std::vector<Accelerator> accelerators,
                              std::function<void(const std::string& id)> handler) override;
  Status create_tray_icon(TrayIconSpec definition) override;
  void set_tray_tooltip(const std::string& text) override;

  // gtk_wayland.cc: the desktop portal's shortcut, keyboard and notices in a Wayland session
  ShortcutRoute shortcut_route() const override;
  std::string paste_keys_problem() const override;
  void show_notice(const std::string& text) override;

  // gtk_desktop_keybinding.cc: GNOME's custom shortcut through GSettings
  Result<std::optional<DesktopKeybinding>> find_desktop_keybinding() const override;
  Result<DesktopKeybinding> set_desktop_keybinding(const Shortcut& shortcut, const std::string& command) override;
  Status remove_desktop_keybinding() override;

  // Signal entry points (called from the C callbacks in this backend).
  bool handle_close_request(GtkPage& page);
  void handle_focus_change(GtkPage& page, bool focused);
  void handle_page_message(GtkPage& page, const std::string& message);
  void handle_window_destroyed(GtkPage& page);
  // The first page has loaded: its script runs next, so the other views wait
  // for its first bridge message (or kDeferredViewsWaitMs, for a page that sends none).
  void handle_first_page_loaded();
  void handle_first_page_wait_over();
  // Hands freed heap memory back to the system.
  void trim_memory();
  // The first page is running: make the views that waited for it.
  void load_deferred_pages();
  // Makes the next waiting view; answers whether more wait.
  bool make_next_pending_view();
  // The page's first load is over (or took too long): map a window waiting for it.
  void handle_page_loaded(GtkPage& page);
  // The page's web process is gone: the page is loaded again on the next idle
  // turn, once for all the ways WebKit tells of it. A `known` reason (the
  // terminated signal's) replaces a guessed one.
  void handle_web_process_ended(GtkPage& page, const std::string& why, bool known);
  void reload_ended_page(GtkPage& page);
  // The page loading alone in a new web process after an end has loaded (or
  // failed to): the others waiting for it are loaded now.
  void handle_reload_leader_done();
  void diagnostic(const std::string& line);
  // SIGTERM, SIGINT or SIGHUP arrived (on the main loop, not in the handler).
  void handle_end_signal(int signal);
  // A signal or the session's end: an open start-up dialog answers quit;
  // otherwise the shell quits, or the loop simply ends.
  void handle_end_request();
  // Size and place the window inside the work area of its monitor.
  void fit_to_work_area(GtkPage& page, bool move);
  // Cut the window to its rounded corners where no compositor blends them.
  void update_shape(GtkPage& page);
  void update_all_shapes();
  // The desktop's look changed: every page is told, and every later load starts in it.
  void apply_desktop_look();
  void compositing_changed() { look_watcher_.compositing_changed(); }
  // The window moved or changed size: a window that remembers its place keeps
  // it once it has stood still a moment (and at once when it goes).
  void note_window_placed(GtkPage& page);
  void keep_place(GtkPage& page);

 private:
  GtkPage* find(std::string_view label) const;
  // SIGTERM, SIGINT and SIGHUP go to handle_end_signal from the display's opening on.
  void catch_end_signals();
  // The one check every window operation makes: the action runs on the page,
  // or the answer names the missing label.
  template <typename Action>
  Status with_page(std::string_view label, Action&& action) {
    GtkPage* page = find(label);
    if (!page) return missing_window(label);
    return action(*page);
  }
  static Error missing_window(std::string_view label);
  WebKitWebContext* context();
  // Makes the page's view and starts its page, unless it has one.
  void ensure_view(GtkPage& page);
  void map_window(GtkPage& page);
  void focus_now(GtkPage& page);
  void schedule_memory_trim();
  // gtk_wayland.cc
  void start_wayland_services();
  Status grab_wayland_shortcut(const Shortcut& shortcut, std::function<void(KeyState)> handler);
  std::unique_ptr<PasteKeys> open_portal_paste_keys();
  Result<void> press_portal_left_arrow(int count);

  DesktopOptions options_;
  PlatformHooks hooks_;
  GObjectPtr<WebKitWebContext> context_;
  WebKitWebView* first_view_ = nullptr;  // later views share its web process
  std::map<std::string, std::unique_ptr<GtkPage>, std::less<>> pages_;
  std::vector<std::string> pending_views_;  // labels of windows still without a view
  // After a web process ended, one page loads alone in the new one, as at the
  // start: pages loading at once into a process still starting can make
  // WebKit end it again. The others wait for it, by label.
  std::string reload_leader_;
  std::vector<std::string> reload_waiting_;
  bool ending_ = false;  // quitting: a page whose process ends stays as it is
  guint view_source_ = 0;
  guint deferred_fallback_ = 0;  // makes the waiting views should the first page never call
  bool deferred_started_ = false;
  guint trim_source_ = 0;  // a memory trim after large answers
  int exit_status_ = 0;
  bool display_open_ = false;
  std::vector<guint> signal_sources_;  // the end signals, caught once the display is open
  StartupDialog* startup_dialog_ = nullptr;  // the start-up dialog while it is shown
  bool end_pending_ = false;  // an end came while neither the loop nor a dialog ran
  std::string display_name_;  // for the worker threads' own connections

  // A Wayland session (XWayland windows): the shortcut and the paste keys go through the portal.
  bool wayland_session_ = false;
  GObjectPtr<GDBusConnection> portal_bus_;
  PortalShortcuts portal_shortcuts_;
  std::unique_ptr<PortalKeyboard> portal_keyboard_;
  bool portal_shortcut_started_ = false;
  Shortcut wanted_shortcut_;
  std::function<void(KeyState)> shortcut_handler_;
  std::string shortcut_problem_;  // why the portal does not hold the shortcut
  mutable std::mutex paste_problem_mutex_;
  std::string paste_problem_;  // written by the paste worker

  // Per selection (clipboard, PRIMARY): the owner objects GTK answers for;
  // GTK drops a selection whose owner object goes, so they are kept here.
  struct SelectionOwners {
    GObjectPtr<GObject> passing;   // the paste's text, until it is restored
    GObjectPtr<GObject> restored;  // the user's content, offered again
  };
  SelectionOwners selection_owners_[2];
  // A Wayland session's clipboard through the compositor's data control,
  // where it offers one; the X11 selections otherwise. PRIMARY stays X11's:
  // only X11 terminals (xterm and its kind) are pasted into with it, and
  // they read it from Corvella's X11 window directly.
  std::unique_ptr<wayland::DataControl> data_control_;
  bool passing_through_data_control_[2] = {false, false};
  bool through_data_control(Selection selection) const {
    return selection == Selection::clipboard && data_control_ && data_control_->ready();
  }

  SessionInstance instance_;
  SessionClient session_;
  GlobalShortcut shortcut_;
  AcceleratorGroup accelerators_;
  DesktopLookWatcher look_watcher_;
  WindowPlaces places_;
  GtkTray tray_{[this](const std::string& line) { diagnostic(line); }};
};

}  // namespace corvella::platform
