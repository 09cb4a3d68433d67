// An in-memory desktop for tests and the test harness. It records every call
// with its arguments and time, keeps window state, and lets a test decide what
// an operation answers.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/linux/linux_platform.h"

namespace corvella::platform {

struct RecordedCall {
  std::string name;                      // e.g. "show_window"
  std::vector<std::string> args;         // arguments as text, in order
  std::chrono::steady_clock::time_point at;
};

struct HeadlessWindow {
  WindowSpec definition;
  bool visible = false;
  bool focused = false;
  bool minimized = false;
  bool maximized = false;
  bool material = false;
  bool popover_configured = false;
  int x = 0, y = 0;                      // physical pixels
  int width = 0, height = 0;             // logical points
  Rgba background;
};

// Folders, launch at login and the program path follow the Linux rules, so
// tests see the real files in a temporary home.
class HeadlessPlatform final : public LinuxPlatform {
 public:
  HeadlessPlatform();

  // --- Platform -----------------------------------------------------------
  Status open_display() override;
  int run(PlatformHooks hooks) override;
  void quit(int status) override;
  void post_to_main(std::function<void()> task) override;
  // Kept until its time; then drain(), wait_for_task() and run() take it as
  // if it had just been posted.
  void post_to_main_after(std::chrono::milliseconds delay, std::function<void()> task) override;
  // Recorded (name, arguments joined by spaces, start_if_none); answers what
  // set_instance_claim() gave, else as the bus would with no other instance.
  InstanceClaim claim_instance(const InstanceRequest& request) override;
  // Recorded (title, headline, details, choices); answers what
  // answer_startup_problems() queued, else quit.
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
  void note_page_drawn(std::string_view label) override;
  // There are no pages here: recorded, then answered with an error.
  void run_page_script(std::string_view label, const std::string& function_body,
                       std::function<void(Result<std::string>)> done) override;

  Status set_activation_policy(ActivationPolicy policy) override;
  Status write_clipboard_text(const std::string& text) override;
  // Answers what write_clipboard_text() or set_clipboard() put there, later
  // on the main queue; nothing while it is empty.
  void read_clipboard_text(std::function<void(std::optional<std::string>)> done) override;
  // Puts make_text's answer where write_clipboard_text() does.
  Status keep_clipboard_text(const MakeClipboardText& make_text) override;
  // Answers the paths set_path_choice() left (none: cancelled), later on the main queue.
  void choose_paths(const PathDialog& dialog, std::function<void(std::vector<std::filesystem::path>)> done) override;
  void set_path_choice(std::vector<std::filesystem::path> paths);
  Status write_primary_text(const std::string& text) override;
  // Reads the selection as it is now (see set_foreign_selection()), with the
  // shared cap; answered later on the main queue.
  void save_selection(Selection selection, std::size_t cap, std::chrono::milliseconds time_limit,
                      std::function<void(SavedSelection)> done) override;
  // The text with the managers' marks; read_selection() of a text target
  // calls on_read.
  Status offer_passing_text(Selection selection, const std::string& text, std::function<void()> on_read) override;
  Result<bool> restore_selection(Selection selection, const SavedSelection& saved) override;
  Status open_url(const std::string& url) override;

  std::vector<Display> displays() const override;
  std::optional<Display> primary_display() const override;
  std::string frontmost_window() override;
  bool synthetic_input_available() override;
  Activation activate_window(const std::string& window_id) override;
  std::unique_ptr<PasteKeys> open_paste_keys(const std::vector<PasteRule>& rules) override;
  // Recorded with the count; fails like open_paste_keys() when no keystroke can be posted.
  Status press_left_arrow(int count) override;
  Status grab_shortcut(const Shortcut& shortcut, std::function<void(KeyState)> handler) override;
  Status install_accelerators(std::vector<Accelerator> accelerators,
                              std::function<void(const std::string& id)> handler) override;
  Status create_tray_icon(TrayIconSpec definition) override;
  void set_tray_tooltip(const std::string& text) override;
  void show_notice(const std::string& text) override;
  // A test process must not replace itself: recorded, then refused.
  Error restart_into(const std::filesystem::path& program) override;

  // --- answers a test sets --------------------------------------------------
  // Monitors, and which one is primary (nothing: none is reported).
  void set_displays(std::vector<Display> displays, std::optional<Display> primary);
  void set_frontmost_window(std::string window_id);
  void set_synthetic_input(bool available);
  // What activate_window() answers for this id (activated by default).
  void set_activation(const std::string& window_id, Activation answer);
  // Whether open_paste_keys() gives a keystroke (true by default).
  void set_paste_keys_available(bool available);
  // The focused window's class as open_paste_keys() matches it against the
  // rules (empty by default: Ctrl+V).
  void set_focused_window_class(std::string window_class);

  // What claim_instance() answers from now on; nothing: no other instance.
  void set_instance_claim(std::optional<InstanceClaim> claim);
  std::vector<InstanceRequest> instance_requests() const;

  // Who owns a selection and what it offers.
  enum class SelectionOwner { none, other, passing, restored, copy };
  struct SelectionState {
    SelectionOwner owner = SelectionOwner::none;
    std::vector<SelectionForm> forms;
    std::function<void()> on_read;  // the passing text's
  };
  // Another client takes the selection with these forms.
  void set_foreign_selection(Selection selection, std::vector<SelectionForm> forms);
  // Nobody owns the selection.
  void clear_selection(Selection selection);
  // A client reads one target, as a paste does; nothing when it is not
  // offered. Reading the passing text's text runs its on_read (on this thread).
  std::optional<std::string> read_selection(Selection selection, const std::string& target);
  SelectionState selection(Selection selection) const;

  // --- the desktop's side of the inputs ---------------------------------------
  // As the desktop would deliver them, on the calling (main) thread.
  // Each answers false when nothing is installed to receive it.
  bool press_shortcut(KeyState state);
  bool press_accelerator(const std::string& id);
  bool choose_tray_item(const std::string& id);
  bool send_tray_event(const TrayEvent& event);
  // A second start's arguments, as the bus delivers them to the primary.
  bool hand_over(const std::vector<std::string>& arguments);
  // The system asks to end (a signal, the end of the session).
  bool request_end();
  std::optional<Shortcut> grabbed_shortcut() const;
  std::vector<Accelerator> accelerators() const;
  // The icon as created (its handlers included); nothing before.
  std::optional<TrayIconSpec> tray_icon() const;

  // --- for tests ----------------------------------------------------------
  // Makes every later call of the named operation fail with this message
  // (e.g. fail("show_window", "cannot show")). An empty message clears it.
  // "grab_shortcut <combination>" fails that combination only.
  void fail(const std::string& operation, const std::string& message);
  // The next answers of ask_startup_problem(), in order.
  void answer_startup_problems(std::vector<StartupChoice> answers);
  // Every problem asked about, in order.
  std::vector<StartupProblem> startup_problems() const;
  // When set, open_display() fails with this message.
  void set_display_error(std::string message);
  // Installs the hooks and reports ready, as run() does, without looping;
  // a test then calls drain() to run what was posted.
  void start(PlatformHooks hooks);
  // Runs queued main-thread tasks, delayed ones whose time has come
  // included, until none is left (without run()).
  void drain();
  // Waits until a task is queued for the main thread (a delayed one: its
  // time has come), or the time is up.
  bool wait_for_task(std::chrono::milliseconds timeout);
  // Hands a page message to the shell as the desktop would.
  void deliver_page_message(const std::string& label, const std::string& message);
  // Sends a close request for the window as the window manager would; answers
  // whether the shell cancelled it (a close that proceeds destroys the window).
  bool request_close(const std::string& label);
  void set_focus(const std::string& label, bool focused);
  // Observer for messages sent to pages (the harness forwards them).
  void on_send_to_page(std::function<void(const std::string& label, const std::string& message)> sink);

  std::vector<RecordedCall> calls() const;
  std::vector<std::string> call_names() const;
  void clear_calls();
  std::optional<HeadlessWindow> window(std::string_view label) const;
  std::vector<std::string> window_labels() const;
  std::vector<std::pair<std::string, std::string>> sent_messages() const;
  std::string clipboard() const;
  ActivationPolicy activation_policy() const;
  std::optional<int> exit_status() const;
  bool running() const;

 private:
  Status record(const std::string& name, std::vector<std::string> args) const;
  // Moves the delayed tasks that are due onto the queue; mutex_ held.
  void queue_due_tasks();
  HeadlessWindow* find(std::string_view label);
  // Records the call, then applies change to the window when the call may succeed.
  Status window_op(const std::string& name, std::string_view label, std::vector<std::string> extra,
                   const std::function<void(HeadlessWindow&)>& change);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  // Tasks posted with a delay, by when they are due (equal times in posting order).
  std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> delayed_;
  PlatformHooks hooks_;
  std::map<std::string, HeadlessWindow, std::less<>> windows_;
  mutable std::vector<RecordedCall> calls_;  // const queries are recorded too
  std::map<std::string, std::string> failures_;
  std::vector<std::pair<std::string, std::string>> sent_;
  std::function<void(const std::string&, const std::string&)> sink_;
  std::string display_error_;
  std::string clipboard_;
  SelectionState selections_[2];
  std::vector<std::filesystem::path> path_choice_;
  ActivationPolicy policy_ = ActivationPolicy::regular;
  std::vector<Display> displays_;
  std::optional<Display> primary_;
  std::string frontmost_;
  bool synthetic_input_ = true;
  std::string focused_class_;
  bool paste_keys_available_ = true;
  std::map<std::string, Activation> activations_;
  std::optional<Shortcut> shortcut_;
  std::function<void(KeyState)> shortcut_handler_;
  std::vector<Accelerator> accelerators_;
  std::function<void(const std::string&)> accelerator_handler_;
  std::optional<TrayIconSpec> tray_;
  std::optional<int> exit_status_;
  bool running_ = false;
  std::optional<InstanceClaim> instance_claim_;
  std::vector<InstanceRequest> instance_requests_;
  std::deque<StartupChoice> startup_answers_;
  std::vector<StartupProblem> startup_problems_;
};

}  // namespace corvella::platform
