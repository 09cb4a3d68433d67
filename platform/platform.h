// The desktop as the shell sees it. Each backend (gtk, headless) implements
// this interface; no toolkit type appears here. Every method runs on the main
// thread unless it says otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace corvella::platform {

enum class ActivationPolicy { regular, accessory };

// One of the application's windows, as configured at start.
struct WindowSpec {
  std::string label;              // "main", "popover", "settings", "spotlight"
  std::string page;               // page path served by the app, e.g. "/index.html"
  std::string title;
  int width = 0;                  // logical points
  int height = 0;
  std::optional<int> min_width;   // logical points; no minimum when absent
  bool resizable = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  int corner_radius = 0;          // drawn by the page; the window itself is transparent
};

struct Rgba {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 0;
};

// What the platform reports back to the shell. Installed once, before run().
struct PlatformHooks {
  // The loop is running; windows may be created now.
  std::function<void()> on_ready;
  // A window was asked to close. Answer true to cancel the close.
  std::function<bool(const std::string& label)> on_close_requested;
  // A window gained (true) or lost (false) the keyboard focus.
  std::function<void(const std::string& label, bool focused)> on_focus_changed;
  // A page sent a bridge message (raw JSON text).
  std::function<void(const std::string& label, const std::string& message)> on_page_message;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // --- event loop ---------------------------------------------------------
  // Connects to the desktop. Fails (with a one-line reason) when there is none.
  [[nodiscard]] virtual Status open_display() = 0;
  // Runs the loop until quit(); answers the status quit() carried.
  virtual int run(PlatformHooks hooks) = 0;
  // Ends the loop with this status. The shell applies its exit rule before.
  virtual void quit(int status) = 0;
  // Runs the task on the main thread soon. Safe from any thread.
  virtual void post_to_main(std::function<void()> task) = 0;

  // --- windows ------------------------------------------------------------
  // Creates a hidden window that loads spec.page. Fails when the label exists.
  [[nodiscard]] virtual Status create_window(const WindowSpec& spec) = 0;
  virtual bool has_window(std::string_view label) const = 0;
  // Each answers an error naming the label when the window does not exist or
  // the desktop refuses.
  [[nodiscard]] virtual Status show_window(std::string_view label) = 0;
  [[nodiscard]] virtual Status hide_window(std::string_view label) = 0;
  [[nodiscard]] virtual Status focus_window(std::string_view label) = 0;
  [[nodiscard]] virtual Status close_window(std::string_view label) = 0;  // a close request
  [[nodiscard]] virtual Status minimize_window(std::string_view label) = 0;
  [[nodiscard]] virtual Status toggle_maximize_window(std::string_view label) = 0;
  // Starts a pointer-driven move with the button press the page just received.
  [[nodiscard]] virtual Status start_dragging_window(std::string_view label) = 0;
  [[nodiscard]] virtual Status set_window_size(std::string_view label, int width, int height) = 0;
  [[nodiscard]] virtual Status set_window_position(std::string_view label, int x, int y) = 0;  // physical px
  [[nodiscard]] virtual Status set_window_background(std::string_view label, Rgba color) = 0;
  // false for a missing window.
  virtual bool is_window_visible(std::string_view label) const = 0;
  // Window material behind the transparent page (nothing more on X11).
  [[nodiscard]] virtual Status apply_window_material(std::string_view label, int corner_radius) = 0;
  // Keep above, on all workspaces, out of the taskbar and pager.
  [[nodiscard]] virtual Status configure_popover_window(std::string_view label) = 0;
  // Destroys the window for good (used once the shell lets a close proceed).
  virtual void destroy_window(std::string_view label) = 0;

  // Delivers a bridge message (JSON text) to the window's page. Dropped when
  // the window or its page is gone.
  virtual void send_to_page(std::string_view label, const std::string& message) = 0;
  // Runs the body of an async JavaScript function in the window's page and
  // hands its awaited result, as JSON text, to done on the main thread. For
  // diagnostics, probes and benchmarks; no product path uses it. Answers an
  // error for a missing window, a page without script, or a thrown error.
  virtual void run_page_script(std::string_view label, const std::string& function_body,
                               std::function<void(Result<std::string>)> done) = 0;

  // --- application --------------------------------------------------------
  [[nodiscard]] virtual Status set_activation_policy(ActivationPolicy policy) = 0;
  // Puts plain text on the system clipboard, replacing what was there.
  [[nodiscard]] virtual Status write_clipboard_text(const std::string& text) = 0;
  // Opens a web address in the user's default browser.
  [[nodiscard]] virtual Status open_url(const std::string& url) = 0;
};

}  // namespace corvella::platform
