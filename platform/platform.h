// The desktop as the shell sees it. Each backend (gtk, headless) implements
// this interface; no toolkit type appears here. Every method runs on the main
// thread unless it says otherwise.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/environment.h"
#include "common/result.h"

namespace corvella::platform {

enum class ActivationPolicy { regular, accessory };

// How a window sits among the others.
enum class WindowRole {
  normal,    // shown in the taskbar while the application is a regular one
  floating,  // the popover and the panel: see configure_popover_window()
};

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
  WindowRole role = WindowRole::normal;
  bool remember_place = false;    // reopens where and at the size it was left, across starts
};

struct Rgba {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 0;
};

// One monitor, in the desktop's physical pixels (origin at the top-left of
// the primary monitor, y downward).
struct Display {
  int x = 0, y = 0;
  int width = 0, height = 0;
  double scale = 1.0;  // physical pixels per logical point
};

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

// A point on the desktop, in physical pixels.
struct ScreenPoint {
  int x = 0, y = 0;
};

// A system-wide key combination; key is a lower-case letter.
struct Shortcut {
  bool super = false, alt = false, control = false, shift = false;
  char key = 0;
};

enum class KeyState { pressed, released };

// An in-window accelerator of the application (for example Ctrl+Q).
struct Accelerator {
  std::string id;  // handed to the handler
  bool control = false, shift = false;
  char key = 0;    // lower-case letter
};

enum class TrayEventKind { click, double_click, enter, move, leave };
enum class MouseButton { left, right, middle };
enum class ButtonState { down, up };

struct TrayEvent {
  TrayEventKind kind = TrayEventKind::click;
  MouseButton button = MouseButton::left;
  ButtonState state = ButtonState::up;
  // The icon's rectangle in physical pixels; nothing when the desktop could
  // only tell it in logical units (or not at all).
  std::optional<Rect> icon;
  // Where the click was, in physical pixels, when the desktop tells that
  // instead of the icon's rectangle (a StatusNotifierItem host does).
  std::optional<ScreenPoint> point;
};

struct TrayMenuItem {
  std::string id;    // empty for a separator
  std::string text;
};

struct TrayIconSpec {
  std::string id;  // a stable name desktops remember the icon by
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, not premultiplied
  std::string tooltip;
  std::string title;  // the icon's name where a host lists icons; the tooltip when empty
  std::vector<TrayMenuItem> menu;  // opened by the right button only
  std::function<void(const std::string& id)> on_menu_item;
  std::function<void(const TrayEvent&)> on_event;
  // Whether a tray shows the icon (a StatusNotifier host or an XEmbed tray),
  // told when the desktop first settles it and at each change after.
  std::function<void(bool shown)> on_shown;
};

// What activating a recorded window came to.
enum class Activation { activated, refused, not_found };

// The keystroke that pastes in a given application.
enum class PasteKeystroke {
  control_v,        // most applications
  control_shift_v,  // terminals that paste the clipboard with it
  shift_insert,     // xterm and its kind: pastes the PRIMARY selection
};

// A user's own choice of paste keystroke for a window class (compared
// without regard to case with the class's name or class part).
struct PasteRule {
  std::string window_class;
  PasteKeystroke keystroke = PasteKeystroke::control_v;
};

// The paste keystroke, held open between key down and key up so the caller
// owns the wait between them. Used from one worker thread.
class PasteKeys {
 public:
  virtual ~PasteKeys() = default;
  // Which keystroke suits the focused window; shift_insert needs the text
  // in the PRIMARY selection too.
  virtual PasteKeystroke keystroke() const = 0;
  virtual void down() = 0;  // the paste modifiers and the key, pressed
  virtual void up() = 0;    // the key and the modifiers, released; then flushed
};

// How the global shortcut reaches the app.
enum class ShortcutPath {
  key_grab,  // an X11 key grab (X11 desktops)
  portal,    // the desktop portal's GlobalShortcuts (Wayland)
  none,      // neither: the desktop's own keyboard settings must run the command
};

struct ShortcutRoute {
  ShortcutPath path = ShortcutPath::key_grab;
  std::string trigger;  // the desktop's words for the key (portal), when it tells
  std::string problem;  // why there is no working path (none)
};

// A key the desktop's own keyboard settings bind to a command (GNOME's
// custom shortcuts).
struct DesktopKeybinding {
  std::string accelerator;  // in the desktop's words: "<Super><Alt>p"
  std::string command;
  std::string place;        // where the desktop keeps it (a settings path)
};

// What the user may do about a problem that stopped start-up.
enum class StartupChoice { open_folder, new_library, quit };

// A problem that stopped start-up, as the start-up dialog tells it.
struct StartupProblem {
  std::string title;                   // the dialog's window title
  std::string headline;                // what happened, one sentence
  std::string details;                 // where the file is, what to do, the error text
  std::vector<StartupChoice> choices;  // the buttons, in order; quit is always one
};

// The kinds of per-user folder the operating system sets aside.
enum class UserFolder { configuration, data, cache };

// What a file dialog asks for.
enum class PathChoice { save_file, open_files, choose_folder };

struct FileFilter {
  std::string name;                   // "JSON documents"
  std::vector<std::string> patterns;  // "*.json"
};

struct PathDialog {
  PathChoice kind = PathChoice::open_files;
  std::string title;
  std::string accept_label;    // the confirming button: "Export", "Import"
  std::string suggested_name;  // save_file: the name offered
  std::string parent_label;    // the window the dialog belongs to
  std::vector<FileFilter> filters;
};

// What starts at login: the program with its one argument, under a name.
struct LoginStart {
  std::string name;               // as the session lists it
  std::filesystem::path program;  // must be absolute and exist
  std::string argument;
};

// Launch at login, as the user's session keeps it.
class LoginItem {
 public:
  virtual ~LoginItem() = default;
  // Registered now (any failure counts as not).
  virtual bool enabled() const = 0;
  // Registers or removes it; the error is the system's own text.
  [[nodiscard]] virtual Status set(bool enabled) const = 0;
};

// One instance per user and profile: what a start asks of the session bus.
struct InstanceRequest {
  std::string name;                     // a well-known bus name, distinct per profile
  std::vector<std::string> arguments;   // handed to the running instance as they are
  bool start_if_none = true;            // false: only hand over (nobody runs: none_running)
  std::chrono::milliseconds time_box{}; // the whole hand-over, owner's answer included
};

enum class InstanceRole {
  primary,       // this process owns the name; command lines arrive through on_command_line
  handed_over,   // the running instance took the arguments; this process has nothing to do
  none_running,  // start_if_none was false and nobody owns the name
  alone,         // no session bus, or the owner did not answer in time: run without the name
};

struct InstanceClaim {
  InstanceRole role = InstanceRole::primary;
  std::string reason;  // for alone: why, in one line a person can act on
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
  // Something a person reading the log should know (one line, no prefix).
  std::function<void(const std::string& line)> on_diagnostic;
  // A second start handed over its arguments (after on_ready; those that
  // arrived earlier wait for it).
  std::function<void(const std::vector<std::string>& arguments)> on_command_line;
  // The system asks the application to end (SIGTERM, SIGINT, SIGHUP, the end
  // of the session); the shell quits as its Quit command does.
  std::function<void()> on_end_requested;
};

// Which of the desktop's selections: the clipboard, or PRIMARY (what a
// middle click or Shift+Insert pastes in xterm and its kind).
enum class Selection { clipboard, primary };

// One form of a selection's content, as its owner answered for one target.
struct SelectionForm {
  std::string target;  // "UTF8_STRING", "text/html", "image/png"
  std::string type;    // the type the owner answered with (often the target)
  int format = 8;      // bits per unit: 8, 16 or 32
  std::string bytes;
};

// What a selection held before a paste, to be put back after it.
struct SavedSelection {
  bool owned = false;               // false: nobody owned it (an empty clipboard)
  std::vector<SelectionForm> forms;
  bool over_cap = false;            // more than the cap in all: only the text forms are kept
  std::vector<std::string> unread;  // advertised targets whose owner did not answer in time
};

// What keep_clipboard_text() puts on the clipboard, made from the text there
// now (none without one); an error leaves the clipboard as it was.
using MakeClipboardText = std::function<Result<std::string>(std::optional<std::string> current)>;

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
  // Runs the task on the main thread once `delay` has passed (never sooner;
  // later when the loop is busy). Safe from any thread. Cannot fail; a task
  // whose time comes only after the loop has ended never runs.
  virtual void post_to_main_after(std::chrono::milliseconds delay, std::function<void()> task) = 0;
  // Before run() and before the display is opened: owns the name, or hands
  // the arguments to its owner, within the time box. Without a session bus,
  // or when the owner does not answer in time, answers alone with the reason.
  virtual InstanceClaim claim_instance(const InstanceRequest& request) = 0;

  // Shows the problem in a modal dialog (before or inside run()) and answers
  // the button the user pressed; closing the dialog is quit. Needs
  // open_display(); answers quit when no dialog can be shown.
  virtual StartupChoice ask_startup_problem(const StartupProblem& problem) = 0;

  // --- windows ------------------------------------------------------------
  // Creates a hidden window that loads definition.page. Fails when the label exists.
  [[nodiscard]] virtual Status create_window(const WindowSpec& definition) = 0;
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
  // The window's page has drawn its first frame. Until the page that loads
  // first says so, the others wait, so they do not slow its first frame.
  virtual void note_page_drawn(std::string_view label) { (void)label; }
  // Runs the body of an async JavaScript function in the window's page and
  // hands its awaited result, as JSON text, to done on the main thread. For
  // diagnostics, probes and benchmarks; no product path uses it. Answers an
  // error for a missing window, a page without script, or a thrown error.
  virtual void run_page_script(std::string_view label, const std::string& function_body,
                               std::function<void(Result<std::string>)> done) = 0;

  // --- application --------------------------------------------------------
  // Regular: the normal windows show in the taskbar; accessory: no window does.
  [[nodiscard]] virtual Status set_activation_policy(ActivationPolicy policy) = 0;
  // Puts plain text on the system clipboard, replacing what was there.
  [[nodiscard]] virtual Status write_clipboard_text(const std::string& text) = 0;
  // Reads the clipboard's text and hands it to done on the main thread
  // later; nothing when the clipboard holds no text or its owner does not
  // answer.
  virtual void read_clipboard_text(std::function<void(std::optional<std::string>)> done) = 0;
  // For a process that ends at once (the command line's copy): puts text on
  // the clipboard from a background process that keeps it there until
  // something else replaces it. make_text gets the clipboard's text now
  // (none without one) and answers the text to put there, or why there is
  // none (then the clipboard is left as it was and that error is answered);
  // it runs in that process. Answers once the text is on the clipboard;
  // nothing else of the platform (no display, no window) is needed before
  // it. A step that does not end in time is named in the error: reading the
  // clipboard, making the text, or taking the clipboard.
  [[nodiscard]] virtual Status keep_clipboard_text(const MakeClipboardText& make_text) = 0;
  // Reads every form the selection's owner advertises (not the protocol's
  // own targets such as TARGETS or MULTIPLE), text forms first, and hands
  // them to done on the main thread. Above `cap` bytes in all only the text
  // forms are kept; a form its owner does not give within `time_limit` is
  // left out and named in `unread`.
  virtual void save_selection(Selection selection, std::size_t cap, std::chrono::milliseconds time_limit,
                              std::function<void(SavedSelection)> done) = 0;
  // Puts text in the selection for one paste: marked so that clipboard
  // managers leave it out of their history. on_read runs on the main thread
  // each time a client reads the text (not the marks).
  [[nodiscard]] virtual Status offer_passing_text(Selection selection, const std::string& text,
                                                  std::function<void()> on_read) = 0;
  // Where the selection still holds what offer_passing_text() put there
  // last: puts the saved content back, every form as it was, or leaves the
  // selection empty when nobody owned it; answers true. Answers false and
  // changes nothing when another owner (or a copy) took the selection since.
  [[nodiscard]] virtual Result<bool> restore_selection(Selection selection, const SavedSelection& saved) = 0;
  // Asks the user for files or a folder with the desktop's own dialog, over
  // the window labelled parent_label; done gets the chosen paths on the main
  // thread, none when the user cancelled.
  virtual void choose_paths(const PathDialog& dialog, std::function<void(std::vector<std::filesystem::path>)> done) = 0;
  // Puts plain text in the PRIMARY selection (what a middle click or
  // Shift+Insert pastes in xterm and its kind).
  [[nodiscard]] virtual Status write_primary_text(const std::string& text) = 0;
  // Opens a web address in the user's default browser.
  [[nodiscard]] virtual Status open_url(const std::string& url) = 0;

  // --- reaching the app from anywhere --------------------------------------
  // Every monitor; empty when the desktop cannot tell.
  virtual std::vector<Display> displays() const = 0;
  // The primary monitor (the first one when none is marked); nothing when
  // the desktop cannot tell.
  virtual std::optional<Display> primary_display() const = 0;
  // The window that has the input focus now, as text activate_window()
  // accepts later; empty text on any failure or when no window is active.
  virtual std::string frontmost_window() = 0;
  // Whether synthetic key events can be posted (XTEST on X11); false when
  // the desktop cannot tell. Never asks the user anything.
  virtual bool synthetic_input_available() = 0;
  // What posts those events, for the log: "XTEST", or the desktop portal's
  // keyboard in a Wayland session.
  virtual std::string synthetic_input_name() const { return "XTEST"; }
  // Any thread, own connection: brings the recorded window forward and gives
  // it the focus. not_found for a window that is gone or an id that is not
  // one; refused when the desktop rejected the request.
  virtual Activation activate_window(const std::string& window_id) = 0;
  // Any thread, own connection: the paste keystroke suited to the window
  // that has the focus now; the user's rules come before the built-in
  // table. Null when no keystroke can be posted (no desktop connection, or
  // no synthetic input).
  virtual std::unique_ptr<PasteKeys> open_paste_keys(const std::vector<PasteRule>& rules) = 0;
  // Any thread, own connection: count presses of the Left arrow key into the
  // window that has the focus, moving the caret back after a paste. Fails,
  // saying why, when no keystroke can be posted.
  [[nodiscard]] virtual Status press_left_arrow(int count) = 0;
  // Grabs the combination system-wide; the handler gets each press and
  // release on the main thread (key repeats are not repeated presses).
  // Fails, naming the combination, when another client holds it. Grabbing
  // another one replaces the earlier grab once the new one holds; a failed
  // grab leaves the earlier one in place.
  [[nodiscard]] virtual Status grab_shortcut(const Shortcut& shortcut,
                                             std::function<void(KeyState)> handler) = 0;
  // Which way the grabbed shortcut reaches the app now (a desktop portal
  // answers later than grab_shortcut() returns).
  virtual ShortcutRoute shortcut_route() const { return {}; }
  // Any thread: why the last open_paste_keys() answered null, where the
  // platform can say more than "no synthetic input"; empty otherwise.
  virtual std::string paste_keys_problem() const { return {}; }
  // Any thread: a short notice outside the app's windows (a desktop
  // notification where one is offered).
  virtual void show_notice(const std::string& text) { (void)text; }
  // Any thread, no display needed: the desktop's own keyboard settings
  // running our command (GNOME's custom shortcut). Each answers why not
  // where the desktop keeps no such settings. find: nothing when none is
  // set up. set: writes it, or changes the one set up before. remove: the
  // user's other shortcuts stay as they are.
  [[nodiscard]] virtual Result<std::optional<DesktopKeybinding>> find_desktop_keybinding() const {
    return Error{"this desktop keeps no custom shortcuts Corvella can set up"};
  }
  [[nodiscard]] virtual Result<DesktopKeybinding> set_desktop_keybinding(const Shortcut& shortcut,
                                                                        const std::string& command) {
    (void)shortcut, (void)command;
    return Error{"this desktop keeps no custom shortcuts Corvella can set up"};
  }
  [[nodiscard]] virtual Status remove_desktop_keybinding() {
    return Error{"this desktop keeps no custom shortcuts Corvella can set up"};
  }
  // Installs the accelerators on every window; the handler gets the id.
  // Edit keys are left to the pages.
  [[nodiscard]] virtual Status install_accelerators(std::vector<Accelerator> accelerators,
                                                    std::function<void(const std::string& id)> handler) = 0;
  // Puts the icon into the system tray: the desktop's StatusNotifier host
  // where there is one, else an XEmbed tray, switching between them as the
  // host comes and goes. Fails when the image is malformed or the icon
  // cannot be created.
  [[nodiscard]] virtual Status create_tray_icon(TrayIconSpec definition) = 0;
  // Replaces the tray icon's tooltip; nothing without an icon.
  virtual void set_tray_tooltip(const std::string& text) = 0;

  // --- the operating system's conventions ------------------------------------
  // Any thread. Each reads only the environment it is given, so tests can
  // supply their own.
  // The base of the user's folders of this kind; the application keeps its
  // files in a folder of its own below it. Fails when the environment names
  // neither the folder nor a home.
  [[nodiscard]] virtual Result<std::filesystem::path> user_folder(UserFolder kind, const Environment& env) const = 0;
  // Launch at login for the user the environment names. Without a home the
  // item is off and set() answers why.
  virtual std::unique_ptr<LoginItem> login_item(const Environment& env, LoginStart start) const = 0;
  // The running program, symbolic links resolved; empty when unknown.
  virtual std::filesystem::path current_executable() const = 0;
  // Replaces this process with the program (same environment, no
  // arguments); answers only on failure.
  [[nodiscard]] virtual Error restart_into(const std::filesystem::path& program) = 0;
  // The name of this system and processor in the update manifest, e.g.
  // "linux-x86_64".
  virtual std::string release_key() const = 0;
};

}  // namespace corvella::platform
