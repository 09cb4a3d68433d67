// The real desktop on Linux: GTK 3 windows holding WebKitGTK views, on X11.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <optional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/desktop.h"

namespace corvella::platform {

// The last button press a page received; a window move starts from it.
struct PointerPress {
  guint button = 0;
  gint root_x = 0, root_y = 0;
  guint32 time = 0;
};

struct GtkPage {
  std::string label;
  GtkWidget* window = nullptr;      // GtkWindow
  WebKitWebView* view = nullptr;
  PointerPress last_press;
  class GtkPlatform* owner = nullptr;
  bool resizable = false;           // from its edges and corners
  std::optional<int> min_width;     // as configured, before fitting to a screen
  int corner_radius = 0;            // the page's rounded corners
  bool place_pending = false;       // keep it inside the work area once the WM placed it
  bool resize_cursor = false;       // the edge cursor is showing
};

class GtkPlatform final : public Platform {
 public:
  explicit GtkPlatform(DesktopOptions options);
  ~GtkPlatform() override;

  Status open_display() override;
  int run(PlatformHooks hooks) override;
  void quit(int status) override;
  void post_to_main(std::function<void()> task) override;
  StartupChoice ask_startup_problem(const StartupProblem& problem) override;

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
  void run_page_script(std::string_view label, const std::string& function_body,
                       std::function<void(Result<std::string>)> done) override;

  Status set_activation_policy(ActivationPolicy policy) override;
  Status write_clipboard_text(const std::string& text) override;
  Status write_primary_text(const std::string& text) override;
  Status open_url(const std::string& url) override;

  std::vector<Display> displays() const override;
  std::optional<Display> primary_display() const override;
  std::string frontmost_window() override;
  bool synthetic_input_available() override;
  Activation activate_window(const std::string& window_id) override;
  std::unique_ptr<PasteKeys> open_paste_keys(const std::vector<PasteRule>& rules) override;
  Status grab_shortcut(const Shortcut& shortcut, std::function<void(KeyState)> handler) override;
  Status install_accelerators(std::vector<Accelerator> accelerators,
                              std::function<void(const std::string& id)> handler) override;
  Status create_tray_icon(TrayIconSpec definition) override;

  // Signal entry points (called from the C callbacks in this backend).
  bool handle_close_request(GtkPage& page);
  void handle_focus_change(GtkPage& page, bool focused);
  void handle_page_message(GtkPage& page, const std::string& message);
  void handle_window_destroyed(GtkPage& page);
  const DesktopOptions& options() const { return options_; }
  // The first page has loaded: start the pages that waited for it.
  void load_deferred_pages();
  // A key event on the root window (raw XEvent); true when it was the shortcut.
  bool handle_root_key(void* xevent);
  void handle_accelerator(const std::string& id);
  void handle_tray_button(GdkEventButton* event);
  void handle_tray_menu_item(const std::string& id);
  void popup_tray_menu(guint button, guint32 time);
  void try_popup_tray_menu();
  void diagnostic(const std::string& line);
  // Size and place the window inside the work area of its monitor.
  void fit_to_work_area(GtkPage& page, bool move);
  // Cut the window to its rounded corners where no compositor blends them.
  void update_shape(GtkPage& page);
  void update_all_shapes();

 private:
  GtkPage* find(std::string_view label) const;
  Result<GtkPage*> require(std::string_view label) const;
  WebKitWebContext* context();

  DesktopOptions options_;
  PlatformHooks hooks_;
  WebKitWebContext* context_ = nullptr;
  WebKitWebView* first_view_ = nullptr;  // later views share its web process
  std::map<std::string, std::unique_ptr<GtkPage>, std::less<>> pages_;
  std::vector<std::pair<WebKitWebView*, std::string>> deferred_loads_;
  bool first_page_loaded_ = false;
  ActivationPolicy policy_ = ActivationPolicy::regular;
  int exit_status_ = 0;
  bool display_open_ = false;
  std::string display_name_;  // for the worker threads' own connections

  std::function<void(KeyState)> shortcut_handler_;
  int shortcut_keycode_ = 0;
  unsigned shortcut_modifiers_ = 0;
  bool shortcut_down_ = false;  // presses while down are key repeats
  std::function<void(const std::string&)> accelerator_handler_;
  GtkAccelGroup* accel_group_ = nullptr;
  GtkStatusIcon* tray_ = nullptr;
  GtkWidget* tray_menu_ = nullptr;
  GdkEvent* tray_trigger_ = nullptr;  // the press that opened the tray menu
  int tray_popup_attempts_ = 0;
  std::function<void(const std::string&)> tray_menu_handler_;
  std::function<void(const TrayEvent&)> tray_event_handler_;
};

}  // namespace corvella::platform
