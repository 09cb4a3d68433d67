/*
 * Stands in for a desktop entirely in memory: a platform call is logged, then changes plain fields
 * instead of real windows, selections or input. Most operations go through record, which appends
 * the call and returns any failure set up for that name, and then take the lock to update state.
 * The setters near the end and the press, choose and send methods play the user's or another
 * program's part. Tasks wait in one queue that run, drain or wait_for_task feeds from the delayed
 * ones. A single mutex guards the shared state, and the app's hooks and handlers are called with
 * it released so that they can call back in.
 */
#include "platform/headless/headless_platform.h"

#include "platform/selection_save.h"

#include <algorithm>
#include <utility>

namespace corvella::platform {

namespace {

std::string policy_name(ActivationPolicy policy) {
  return policy == ActivationPolicy::regular ? "regular" : "accessory";
}

}  // namespace

// Member defaults come from the class definition, so a new platform needs no setup beyond the
// answers a caller wants to change.
HeadlessPlatform::HeadlessPlatform() = default;

// Logs the call before looking for a failure, so a call that is made to fail still shows up in
// calls(). It takes mutex_ itself: callers must run it before taking the lock, or the same thread
// would lock the mutex twice. Being const, it also serves the const queries such as displays.
Status HeadlessPlatform::record(const std::string& name, std::vector<std::string> args) const {
  std::lock_guard lock(mutex_);
  calls_.push_back({name, std::move(args), std::chrono::steady_clock::now()});
  // The failure is looked up, not consumed, so it repeats for each call of that name until fail
  // clears it.
  auto failure = failures_.find(name);
  if (failure != failures_.end()) return Error{failure->second};
  return {};
}

// Takes no lock: the caller must hold mutex_, and the pointer is good only while that lock is
// held, since destroy_window may erase the entry.
HeadlessWindow* HeadlessPlatform::find(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : &it->second;
}

// --- event loop -------------------------------------------------------------

Status HeadlessPlatform::open_display() {
  // Opening can fail in two ways: a failure set for the name open_display wins, and otherwise a
  // non-empty display_error_ is returned.
  auto status = record("open_display", {});
  if (!status) return status;
  std::lock_guard lock(mutex_);
  if (!display_error_.empty()) return Error{display_error_};
  return {};
}

namespace {

// Quit leaves the switch and shares the final return, so a value outside the listed cases also
// reads as quit.
std::string choice_name(StartupChoice choice) {
  switch (choice) {
    case StartupChoice::open_folder:
      return "open_folder";
    case StartupChoice::new_library:
      return "new_library";
    case StartupChoice::quit:
      break;
  }
  return "quit";
}

}  // namespace

// Answers from the scripted queue, front first, one answer per question. When the queue is empty
// the answer is quit, so an unscripted problem ends the dialog instead of blocking.
StartupChoice HeadlessPlatform::ask_startup_problem(const StartupProblem& problem) {
  std::string choices;
  // The choices are joined with commas for the log: open_folder followed by quit is recorded as
  // "open_folder,quit".
  for (StartupChoice choice : problem.choices) choices += (choices.empty() ? "" : ",") + choice_name(choice);
  (void)record("ask_startup_problem", {problem.title, problem.headline, problem.details, choices});
  std::lock_guard lock(mutex_);
  startup_problems_.push_back(problem);
  if (startup_answers_.empty()) return StartupChoice::quit;
  const StartupChoice answer = startup_answers_.front();
  startup_answers_.pop_front();
  return answer;
}

// Replaces whatever answers were left over; it does not add to them.
void HeadlessPlatform::answer_startup_problems(std::vector<StartupChoice> answers) {
  std::lock_guard lock(mutex_);
  startup_answers_.assign(answers.begin(), answers.end());
}

std::vector<StartupProblem> HeadlessPlatform::startup_problems() const {
  std::lock_guard lock(mutex_);
  return startup_problems_;
}

// Arms the platform without entering a loop, so a caller can use drain or wait_for_task in place
// of run. Clearing the exit status lets the same object be started again.
void HeadlessPlatform::start(PlatformHooks hooks) {
  {
    std::lock_guard lock(mutex_);
    hooks_ = std::move(hooks);
    running_ = true;
    exit_status_.reset();
  }
  // Runs after running_ is set and with the lock released, so on_ready can post tasks, create
  // windows or quit. A quit made here makes run return without running a task.
  if (hooks_.on_ready) hooks_.on_ready();
}

// Runs tasks one at a time on the calling thread until quit. running_ is checked between tasks, so
// tasks still queued at a quit are left in the queue.
int HeadlessPlatform::run(PlatformHooks hooks) {
  start(std::move(hooks));
  std::unique_lock lock(mutex_);
  while (running_) {
    queue_due_tasks();
    if (tasks_.empty()) {
      // Woken by a post, a quit, or the next delayed task's time.
      if (delayed_.empty()) {
        wake_.wait(lock);
      } else {
        wake_.wait_until(lock, delayed_.begin()->first);
      }
      // Goes back to the top after each wake-up, because a wake-up may be spurious or mean a quit;
      // running_ and both queues have to be looked at again.
      continue;
    }
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    // The task runs unlocked because it will usually call methods that take mutex_. It was moved
    // out and popped first, so posts made meanwhile cannot disturb it.
    lock.unlock();
    task();
    lock.lock();
  }
  return exit_status_.value_or(0);
}

// Works from another thread as well: the notify wakes run out of its wait, and the status set
// under the same lock is what run returns.
void HeadlessPlatform::quit(int status) {
  (void)record("quit", {std::to_string(status)});
  std::lock_guard lock(mutex_);
  running_ = false;
  exit_status_ = status;
  wake_.notify_all();
}

void HeadlessPlatform::post_to_main(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
  wake_.notify_all();
}

// The delay is turned into a fixed time point here. The notify matters even though nothing is due
// yet: run may be sleeping towards a later task and must work out a shorter wait.
void HeadlessPlatform::post_to_main_after(std::chrono::milliseconds delay, std::function<void()> task) {
  std::lock_guard lock(mutex_);
  delayed_.emplace(std::chrono::steady_clock::now() + delay, std::move(task));
  wake_.notify_all();
}

// The caller must hold mutex_. Due tasks go to the back of tasks_, behind those already posted.
// With tasks due at 90, 100 and 130 ms and the clock at 100 ms, the first two move, earliest
// first, and the third stays.
void HeadlessPlatform::queue_due_tasks() {
  const auto now = std::chrono::steady_clock::now();
  while (!delayed_.empty() && delayed_.begin()->first <= now) {
    tasks_.push_back(std::move(delayed_.begin()->second));
    delayed_.erase(delayed_.begin());
  }
}

// Runs tasks on the calling thread until none is ready, including those that the tasks themselves
// post. It does not wait for delayed tasks that are not yet due, and it ignores running_, so it
// works after a quit too.
void HeadlessPlatform::drain() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      queue_due_tasks();
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

// Waits until a task is ready but leaves it queued; drain runs it. With a 50 ms timeout, a task
// due in 20 ms gives true after about 20 ms, while one due in 80 ms gives false at 50 ms.
bool HeadlessPlatform::wait_for_task(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(mutex_);
  for (;;) {
    // Moving due tasks before testing the deadline means a zero timeout still reports a task that
    // is already ready.
    queue_due_tasks();
    if (!tasks_.empty()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    const auto wake = delayed_.empty() ? deadline : std::min(deadline, delayed_.begin()->first);
    wake_.wait_until(lock, wake);
  }
}

// --- windows ----------------------------------------------------------------

Status HeadlessPlatform::create_window(const WindowSpec& definition) {
  auto status = record("create_window", {definition.label, definition.page});
  if (!status) return status;
  std::lock_guard lock(mutex_);
  // A duplicate label is an error and leaves the existing window as it was, though the attempt has
  // been recorded.
  if (find(definition.label)) return Error{"a window labelled '" + definition.label + "' already exists"};
  HeadlessWindow window;
  window.definition = definition;
  window.width = definition.width;
  window.height = definition.height;
  windows_.emplace(definition.label, window);
  return {};
}

bool HeadlessPlatform::has_window(std::string_view label) const {
  std::lock_guard lock(mutex_);
  return windows_.find(label) != windows_.end();
}

// Shared path of the window methods: record with the label as first argument, find the window,
// apply the change. A set-up failure is returned before the lookup, so it hides a missing window.
// The change runs with mutex_ held, so it must not call methods that lock.
Status HeadlessPlatform::window_op(const std::string& name, std::string_view label,
                                   std::vector<std::string> extra,
                                   const std::function<void(HeadlessWindow&)>& change) {
  std::vector<std::string> args{std::string(label)};
  args.insert(args.end(), extra.begin(), extra.end());
  auto status = record(name, std::move(args));
  if (!status) return status;
  std::lock_guard lock(mutex_);
  HeadlessWindow* w = find(label);
  if (!w) return Error{"no window labelled '" + std::string(label) + "'"};
  change(*w);
  return {};
}

Status HeadlessPlatform::show_window(std::string_view label) {
  return window_op("show_window", label, {}, [](HeadlessWindow& w) { w.visible = true; });
}

// Hiding also drops the focus, so a hidden window is not left marked as focused.
Status HeadlessPlatform::hide_window(std::string_view label) {
  return window_op("hide_window", label, {}, [](HeadlessWindow& w) {
    w.visible = false;
    w.focused = false;
  });
}

// Moves the focus within the model by clearing it on all windows first. It does not call
// on_focus_changed; set_focus is the way to send that event.
Status HeadlessPlatform::focus_window(std::string_view label) {
  return window_op("focus_window", label, {}, [this](HeadlessWindow& w) {
    // Reads windows_ without locking because window_op already holds the mutex here.
    for (auto& entry : windows_) entry.second.focused = false;
    w.focused = true;
  });
}

Status HeadlessPlatform::minimize_window(std::string_view label) {
  return window_op("minimize_window", label, {}, [](HeadlessWindow& w) { w.minimized = true; });
}

Status HeadlessPlatform::toggle_maximize_window(std::string_view label) {
  return window_op("toggle_maximize_window", label, {},
                   [](HeadlessWindow& w) { w.maximized = !w.maximized; });
}

// Changes no state, but still reports an error for an unknown label.
Status HeadlessPlatform::start_dragging_window(std::string_view label) {
  return window_op("start_dragging_window", label, {}, [](HeadlessWindow&) {});
}

// The values are stored as given, with no range check. Capturing the arguments by reference is
// fine because window_op calls the change before it returns.
Status HeadlessPlatform::set_window_size(std::string_view label, int width, int height) {
  return window_op("set_window_size", label, {std::to_string(width), std::to_string(height)},
                   [&](HeadlessWindow& w) {
                     w.width = width;
                     w.height = height;
                   });
}

Status HeadlessPlatform::set_window_position(std::string_view label, int x, int y) {
  return window_op("set_window_position", label, {std::to_string(x), std::to_string(y)},
                   [&](HeadlessWindow& w) {
                     w.x = x;
                     w.y = y;
                   });
}

Status HeadlessPlatform::set_window_background(std::string_view label, Rgba color) {
  return window_op("set_window_background", label,
                   {std::to_string(color.red), std::to_string(color.green), std::to_string(color.blue),
                    std::to_string(color.alpha)},
                   [&](HeadlessWindow& w) { w.background = color; });
}

// The radius appears only in the recorded call; the window itself just remembers that a material
// was applied.
Status HeadlessPlatform::apply_window_material(std::string_view label, int corner_radius) {
  return window_op("apply_window_material", label, {std::to_string(corner_radius)},
                   [](HeadlessWindow& w) { w.material = true; });
}

Status HeadlessPlatform::configure_popover_window(std::string_view label) {
  return window_op("configure_popover_window", label, {},
                   [](HeadlessWindow& w) { w.popover_configured = true; });
}

// Asks the app first, as a user's close would, and returns success even when the app cancels. An
// accepted close therefore logs close_window and then destroy_window, a cancelled one only the
// first.
Status HeadlessPlatform::close_window(std::string_view label) {
  auto status = record("close_window", {std::string(label)});
  if (!status) return status;
  if (!has_window(label)) return Error{"no window labelled '" + std::string(label) + "'"};
  request_close(std::string(label));
  return {};
}

// Returns true when the app cancelled the close and the window stays. Without a hook nothing can
// cancel, so the window is destroyed.
bool HeadlessPlatform::request_close(const std::string& label) {
  bool cancelled = hooks_.on_close_requested && hooks_.on_close_requested(label);
  if (!cancelled) destroy_window(label);
  return cancelled;
}

// Removes the window without asking on_close_requested. An unknown label is ignored, and a failure
// set for this name does not stop the removal.
void HeadlessPlatform::destroy_window(std::string_view label) {
  (void)record("destroy_window", {std::string(label)});
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it != windows_.end()) windows_.erase(it);
}

bool HeadlessPlatform::is_window_visible(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  return it != windows_.end() && it->second.visible;
}

void HeadlessPlatform::note_page_drawn(std::string_view label) { (void)record("note_page_drawn", {std::string(label)}); }

// A message to an unknown label is dropped without entering sent_. The sink is copied under the
// lock and called after it, so it can answer by calling the platform.
void HeadlessPlatform::send_to_page(std::string_view label, const std::string& message) {
  std::function<void(const std::string&, const std::string&)> sink;
  {
    std::lock_guard lock(mutex_);
    if (windows_.find(label) == windows_.end()) return;
    sent_.emplace_back(std::string(label), message);
    sink = sink_;
  }
  if (sink) sink(std::string(label), message);
}

void HeadlessPlatform::run_page_script(std::string_view label, const std::string& function_body,
                                       std::function<void(Result<std::string>)> done) {
  (void)record("run_page_script", {std::string(label), function_body});
  // The script is not run. The error goes through the task queue, so done needs run or drain to be
  // called.
  post_to_main([done = std::move(done)] { done(Error{"the headless desktop runs no page scripts"}); });
}

// --- application ------------------------------------------------------------

Status HeadlessPlatform::set_activation_policy(ActivationPolicy policy) {
  auto status = record("set_activation_policy", {policy_name(policy)});
  if (!status) return status;
  std::lock_guard lock(mutex_);
  policy_ = policy;
  return {};
}

// Keeps two views of the clipboard in step: clipboard_ for the plain text calls and the selection
// slot for the calls that work on forms. Each method that changes one must change the other.
Status HeadlessPlatform::write_clipboard_text(const std::string& text) {
  auto status = record("write_clipboard_text", {text});
  if (!status) return status;
  std::lock_guard lock(mutex_);
  clipboard_ = text;
  // Slot 0 is the clipboard and slot 1, in write_primary_text, the primary selection. Other
  // methods index by casting Selection, so its values must agree with these two numbers.
  selections_[0] = {SelectionOwner::copy, {{"UTF8_STRING", "UTF8_STRING", 8, text}}, {}};
  return {};
}

// The text is taken at the time of the call, so a write made before done runs does not change the
// answer. Empty text is delivered as nullopt.
void HeadlessPlatform::read_clipboard_text(std::function<void(std::optional<std::string>)> done) {
  (void)record("read_clipboard_text", {});
  std::string text;
  {
    std::lock_guard lock(mutex_);
    text = clipboard_;
  }
  post_to_main([done = std::move(done), text = std::move(text)] {
    done(text.empty() ? std::nullopt : std::optional<std::string>(text));
  });
}

// Lets the caller turn the current text into the text to keep. make_text runs unlocked, and its
// error leaves the clipboard untouched. The log shows only the resulting write_clipboard_text.
Status HeadlessPlatform::keep_clipboard_text(const MakeClipboardText& make_text) {
  std::string current;
  {
    std::lock_guard lock(mutex_);
    current = clipboard_;
  }
  auto text = make_text(current.empty() ? std::nullopt : std::optional<std::string>(std::move(current)));
  if (!text) return text.error();
  return write_clipboard_text(*text);
}

// Delivers the paths from set_path_choice as they stood at the call, through the task queue; a
// failure set for this name is ignored.
void HeadlessPlatform::choose_paths(const PathDialog& dialog,
                                    std::function<void(std::vector<std::filesystem::path>)> done) {
  (void)record("choose_paths", {dialog.title, dialog.parent_label});
  std::vector<std::filesystem::path> chosen;
  {
    std::lock_guard lock(mutex_);
    chosen = path_choice_;
  }
  post_to_main([done = std::move(done), chosen = std::move(chosen)] { done(chosen); });
}

void HeadlessPlatform::set_path_choice(std::vector<std::filesystem::path> paths) {
  std::lock_guard lock(mutex_);
  path_choice_ = std::move(paths);
}

// Fills the primary slot only; clipboard_ mirrors the clipboard selection and must stay as it is.
Status HeadlessPlatform::write_primary_text(const std::string& text) {
  if (auto status = record("write_primary_text", {text}); !status) return status;
  std::lock_guard lock(mutex_);
  selections_[1] = {SelectionOwner::copy, {{"UTF8_STRING", "UTF8_STRING", 8, text}}, {}};
  return {};
}

namespace {

const char* selection_name(Selection selection) { return selection == Selection::primary ? "primary" : "clipboard"; }

// Gives the bytes of the first form with a text target, or an empty string when there is none. A
// clipboard holding only an image thus reads as no text.
std::string text_of(const std::vector<SelectionForm>& forms) {
  for (const auto& form : forms) {
    if (is_text_target(form.target)) return form.bytes;
  }
  return {};
}

}  // namespace

// Copies the selection's forms as they are at the call and posts the result. time_limit is only
// recorded, since the forms are in memory and there is nothing to wait for. With no owner, done
// gets a default SavedSelection.
void HeadlessPlatform::save_selection(Selection selection, std::size_t cap, std::chrono::milliseconds time_limit,
                                      std::function<void(SavedSelection)> done) {
  (void)record("save_selection", {selection_name(selection), std::to_string(cap), std::to_string(time_limit.count())});
  SavedSelection saved;
  {
    std::lock_guard lock(mutex_);
    const auto& state = selections_[static_cast<int>(selection)];
    if (state.owner != SelectionOwner::none) {
      std::vector<std::string> advertised;
      for (const auto& form : state.forms) advertised.push_back(form.target);
      SelectionSaver saver(cap);
      // targets_to_save picks from the advertised targets, and the saver, which knows the cap, is
      // asked before each one is copied.
      for (const auto& target : targets_to_save(advertised)) {
        if (!saver.wants(target)) continue;
        for (const auto& form : state.forms) {
          if (form.target == target) saver.add(form);
        }
      }
      saved = saver.take();
    }
  }
  // The lambda is mutable so that it can move the saved forms out; they would otherwise be copied
  // again.
  post_to_main([done = std::move(done), saved = std::move(saved)]() mutable { done(std::move(saved)); });
}

// Puts text up for a short while, marked as passing so that restore_selection can tell it is still
// there. The KDE hint with the value "secret" asks clipboard managers that honour it to keep the
// text out of their history.
Status HeadlessPlatform::offer_passing_text(Selection selection, const std::string& text, std::function<void()> on_read) {
  if (auto status = record("offer_passing_text", {selection_name(selection), text}); !status) return status;
  std::lock_guard lock(mutex_);
  selections_[static_cast<int>(selection)] = {SelectionOwner::passing,
                                              {{"UTF8_STRING", "UTF8_STRING", 8, text},
                                               {"text/plain;charset=utf-8", "text/plain;charset=utf-8", 8, text},
                                               {"x-kde-passwordManagerHint", "x-kde-passwordManagerHint", 8, "secret"},
                                               {"application/x-copyq-hidden", "application/x-copyq-hidden", 8, "1"}},
                                              std::move(on_read)};
  if (selection == Selection::clipboard) clipboard_ = text;
  return {};
}

// Puts the saved contents back only while the passing text is still the owner. False is not an
// error: it means something else has taken the selection since, and that newer content is kept.
Result<bool> HeadlessPlatform::restore_selection(Selection selection, const SavedSelection& saved) {
  if (auto status = record("restore_selection", {selection_name(selection), std::to_string(saved.forms.size())});
      !status) {
    return status.error();
  }
  std::lock_guard lock(mutex_);
  auto& state = selections_[static_cast<int>(selection)];
  if (state.owner != SelectionOwner::passing) return false;
  // Nothing owned, or nothing saved, resets the slot, which also ends the passing offer.
  if (saved.owned && !saved.forms.empty()) {
    state = {SelectionOwner::restored, saved.forms, {}};
  } else {
    state = {};
  }
  if (selection == Selection::clipboard) clipboard_ = text_of(state.forms);
  return true;
}

// Plays another program taking the selection, after which restore_selection returns false.
void HeadlessPlatform::set_foreign_selection(Selection selection, std::vector<SelectionForm> forms) {
  std::lock_guard lock(mutex_);
  // Must come before the next statement, which moves forms away.
  if (selection == Selection::clipboard) clipboard_ = text_of(forms);
  selections_[static_cast<int>(selection)] = {SelectionOwner::other, std::move(forms), {}};
}

void HeadlessPlatform::clear_selection(Selection selection) {
  std::lock_guard lock(mutex_);
  if (selection == Selection::clipboard) clipboard_.clear();
  selections_[static_cast<int>(selection)] = {};
}

// Plays another program reading one target. If several forms share the target the last one wins; a
// target not on offer gives nullopt.
std::optional<std::string> HeadlessPlatform::read_selection(Selection selection, const std::string& target) {
  std::function<void()> on_read;
  std::optional<std::string> bytes;
  {
    std::lock_guard lock(mutex_);
    const auto& state = selections_[static_cast<int>(selection)];
    for (const auto& form : state.forms) {
      if (form.target == target) bytes = form.bytes;
    }
    // Only a text read of passing text reports back, so asking for one of the hint forms does not
    // count as the paste having happened.
    if (bytes && state.owner == SelectionOwner::passing && is_text_target(target)) on_read = state.on_read;
  }
  // Called with the lock released, because the callback may well restore the selection at once.
  if (on_read) on_read();
  return bytes;
}

HeadlessPlatform::SelectionState HeadlessPlatform::selection(Selection selection) const {
  std::lock_guard lock(mutex_);
  return selections_[static_cast<int>(selection)];
}

Status HeadlessPlatform::open_url(const std::string& url) { return record("open_url", {url}); }

// --- reaching the app from anywhere -------------------------------------------

namespace {

// Records its two key events on the platform's call list.
class HeadlessPasteKeys final : public PasteKeys {
 public:
  // The callback made in open_paste_keys holds a plain pointer to the platform, so this object
  // must not outlive it.
  HeadlessPasteKeys(PasteKeystroke keystroke, std::function<void(const std::string&)> record)
      : keystroke_(keystroke), record_(std::move(record)) {}
  PasteKeystroke keystroke() const override { return keystroke_; }
  void down() override { record_("paste_key_down"); }
  void up() override { record_("paste_key_up"); }

 private:
  // Fixed when the keys are opened; a later change of the focused window does not alter it.
  PasteKeystroke keystroke_;
  std::function<void(const std::string&)> record_;
};

const char* keystroke_name(PasteKeystroke keystroke) {
  switch (keystroke) {
    case PasteKeystroke::control_v: return "ctrl+v";
    case PasteKeystroke::control_shift_v: return "ctrl+shift+v";
    case PasteKeystroke::shift_insert: return "shift+insert";
  }
  return "?";
}

}  // namespace

// A set-up failure cannot be returned as an error here, so it shows as an empty list. The queries
// that follow do the same with their own empty or false value.
std::vector<Display> HeadlessPlatform::displays() const {
  if (!record("displays", {})) return {};
  std::lock_guard lock(mutex_);
  return displays_;
}

std::optional<Display> HeadlessPlatform::primary_display() const {
  if (!record("primary_display", {})) return std::nullopt;
  std::lock_guard lock(mutex_);
  return primary_;
}

std::string HeadlessPlatform::frontmost_window() {
  if (!record("frontmost_window", {})) return {};
  std::lock_guard lock(mutex_);
  return frontmost_;
}

bool HeadlessPlatform::synthetic_input_available() {
  if (!record("synthetic_input_available", {})) return false;
  std::lock_guard lock(mutex_);
  return synthetic_input_;
}

// A set-up failure counts as refused. A window id with no answer from set_activation counts as
// activated, so callers script only the exceptions.
Activation HeadlessPlatform::activate_window(const std::string& window_id) {
  if (!record("activate_window", {window_id})) return Activation::refused;
  std::lock_guard lock(mutex_);
  auto it = activations_.find(window_id);
  return it == activations_.end() ? Activation::activated : it->second;
}

// The first rule whose class equals the focused one decides, with exact case; otherwise Ctrl+V
// stays. An empty focused class matches no rule, not even one with an empty class.
std::unique_ptr<PasteKeys> HeadlessPlatform::open_paste_keys(const std::vector<PasteRule>& rules) {
  PasteKeystroke keystroke = PasteKeystroke::control_v;
  {
    std::lock_guard lock(mutex_);
    for (const auto& rule : rules) {
      if (!focused_class_.empty() && rule.window_class == focused_class_) {
        keystroke = rule.keystroke;
        break;
      }
    }
  }
  // Recorded before the availability check, so the log shows the chosen keystroke even when
  // nullptr is returned.
  if (!record("open_paste_keys", {keystroke_name(keystroke)})) return nullptr;
  {
    std::lock_guard lock(mutex_);
    if (!paste_keys_available_) return nullptr;
  }
  return std::make_unique<HeadlessPasteKeys>(keystroke, [this](const std::string& name) { (void)record(name, {}); });
}

Status HeadlessPlatform::press_left_arrow(int count) {
  if (auto status = record("press_left_arrow", {std::to_string(count)}); !status) return status;
  std::lock_guard lock(mutex_);
  // Shares the switch of open_paste_keys: set_paste_keys_available(false) turns off both.
  if (!paste_keys_available_) return Error{"cannot move the caret: no synthetic input"};
  return {};
}

Status HeadlessPlatform::grab_shortcut(const Shortcut& shortcut, std::function<void(KeyState)> handler) {
  // The modifiers are written in a fixed order, so a shortcut with alt, super and the key p gives
  // "super+alt+p". A failure can be set for grab_shortcut as a whole or for one such combination,
  // and this text is part of the second key.
  std::string combo = std::string(shortcut.super ? "super+" : "") + (shortcut.control ? "ctrl+" : "") +
                      (shortcut.alt ? "alt+" : "") + (shortcut.shift ? "shift+" : "") + shortcut.key;
  auto status = record("grab_shortcut", {combo});
  if (!status) return status;
  std::lock_guard lock(mutex_);
  // A combination another program holds: fail("grab_shortcut super+alt+p", ...).
  if (auto held = failures_.find("grab_shortcut " + combo); held != failures_.end()) return Error{held->second};
  // Reached only on success, so a failed grab leaves the earlier shortcut and handler in force; a
  // successful one replaces them.
  shortcut_ = shortcut;
  shortcut_handler_ = std::move(handler);
  return {};
}

// Replaces the whole set and its handler; earlier accelerators are not merged in.
Status HeadlessPlatform::install_accelerators(std::vector<Accelerator> accelerators,
                                              std::function<void(const std::string& id)> handler) {
  std::vector<std::string> ids;
  for (const auto& accelerator : accelerators) ids.push_back(accelerator.id);
  auto status = record("install_accelerators", ids);
  if (!status) return status;
  std::lock_guard lock(mutex_);
  accelerators_ = std::move(accelerators);
  accelerator_handler_ = std::move(handler);
  return {};
}

void HeadlessPlatform::show_notice(const std::string& text) { (void)record("show_notice", {text}); }

void HeadlessPlatform::set_tray_tooltip(const std::string& text) {
  (void)record("set_tray_tooltip", {text});
  std::lock_guard lock(mutex_);
  // Without a tray icon the text is only recorded; a later create_tray_icon uses the tooltip of
  // its own definition.
  if (tray_) tray_->tooltip = text;
}

Status HeadlessPlatform::create_tray_icon(TrayIconSpec definition) {
  std::vector<std::string> args{std::to_string(definition.width) + "x" + std::to_string(definition.height), definition.tooltip};
  // An item without an id is logged as "-", others as id=text, such as "quit=Quit".
  for (const auto& item : definition.menu) args.push_back(item.id.empty() ? "-" : item.id + "=" + item.text);
  auto status = record("create_tray_icon", std::move(args));
  if (!status) return status;
  // The image needs four bytes per pixel: 16 by 16 takes exactly 1024. Sizes of zero or less are
  // refused first, since a negative one would become huge when cast, and casting before
  // multiplying keeps the product out of int range limits.
  if (definition.width <= 0 || definition.height <= 0 ||
      definition.rgba.size() != static_cast<std::size_t>(definition.width) * static_cast<std::size_t>(definition.height) * 4) {
    return Error{"the tray icon's image does not match its size"};
  }
  std::lock_guard lock(mutex_);
  tray_ = std::move(definition);
  return {};
}

// Gives back an Error either way, as nothing is started: the one set up for this name, or the
// fixed message.
Error HeadlessPlatform::restart_into(const std::filesystem::path& program) {
  if (auto status = record("restart_into", {program.string()}); !status) return status.error();
  return Error{"the headless desktop does not start programs: " + program.string()};
}

void HeadlessPlatform::set_displays(std::vector<Display> displays, std::optional<Display> primary) {
  std::lock_guard lock(mutex_);
  displays_ = std::move(displays);
  primary_ = primary;
}

void HeadlessPlatform::set_frontmost_window(std::string window_id) {
  std::lock_guard lock(mutex_);
  frontmost_ = std::move(window_id);
}

void HeadlessPlatform::set_synthetic_input(bool available) {
  std::lock_guard lock(mutex_);
  synthetic_input_ = available;
}

void HeadlessPlatform::set_activation(const std::string& window_id, Activation answer) {
  std::lock_guard lock(mutex_);
  activations_[window_id] = answer;
}

void HeadlessPlatform::set_paste_keys_available(bool available) {
  std::lock_guard lock(mutex_);
  paste_keys_available_ = available;
}

void HeadlessPlatform::set_focused_window_class(std::string window_class) {
  std::lock_guard lock(mutex_);
  focused_class_ = std::move(window_class);
}

// Returns the scripted claim if there is one. Otherwise it acts as if no other instance runs: the
// caller becomes primary, or gets none_running when it only wanted to hand over.
InstanceClaim HeadlessPlatform::claim_instance(const InstanceRequest& request) {
  std::string joined;
  // Joined with spaces for the log only, so "open" and "a b" read as "open a b"; instance_requests
  // keeps the arguments apart.
  for (const auto& argument : request.arguments) joined += (joined.empty() ? "" : " ") + argument;
  (void)record("claim_instance", {request.name, joined, request.start_if_none ? "start" : "hand over only"});
  std::lock_guard lock(mutex_);
  instance_requests_.push_back(request);
  if (instance_claim_) return *instance_claim_;
  return {request.start_if_none ? InstanceRole::primary : InstanceRole::none_running, ""};
}

void HeadlessPlatform::set_instance_claim(std::optional<InstanceClaim> claim) {
  std::lock_guard lock(mutex_);
  instance_claim_ = std::move(claim);
}

std::vector<InstanceRequest> HeadlessPlatform::instance_requests() const {
  std::lock_guard lock(mutex_);
  return instance_requests_;
}

// Plays a second instance passing on its arguments. The handler is copied under the lock and
// called after it, as in the methods below; false means there was no handler to call.
bool HeadlessPlatform::hand_over(const std::vector<std::string>& arguments) {
  std::function<void(const std::vector<std::string>&)> handler;
  {
    std::lock_guard lock(mutex_);
    handler = hooks_.on_command_line;
  }
  if (!handler) return false;
  handler(arguments);
  return true;
}

bool HeadlessPlatform::request_end() {
  std::function<void()> handler;
  {
    std::lock_guard lock(mutex_);
    handler = hooks_.on_end_requested;
  }
  if (!handler) return false;
  handler();
  return true;
}

// The caller chooses each state it sends; a press does not bring a release with it.
bool HeadlessPlatform::press_shortcut(KeyState state) {
  std::function<void(KeyState)> handler;
  {
    std::lock_guard lock(mutex_);
    handler = shortcut_handler_;
  }
  if (!handler) return false;
  handler(state);
  return true;
}

bool HeadlessPlatform::press_accelerator(const std::string& id) {
  std::function<void(const std::string&)> handler;
  {
    std::lock_guard lock(mutex_);
    bool known = false;
    // Ids that were not installed are not delivered, so a test learns of a missing accelerator
    // from the false result.
    for (const auto& accelerator : accelerators_) known = known || accelerator.id == id;
    if (!known) return false;
    handler = accelerator_handler_;
  }
  if (!handler) return false;
  handler(id);
  return true;
}

// The id goes to the handler without being looked up in the menu; false means there is no icon or
// no handler.
bool HeadlessPlatform::choose_tray_item(const std::string& id) {
  std::function<void(const std::string&)> handler;
  {
    std::lock_guard lock(mutex_);
    if (!tray_) return false;
    handler = tray_->on_menu_item;
  }
  if (!handler) return false;
  handler(id);
  return true;
}

bool HeadlessPlatform::send_tray_event(const TrayEvent& event) {
  std::function<void(const TrayEvent&)> handler;
  {
    std::lock_guard lock(mutex_);
    if (!tray_) return false;
    handler = tray_->on_event;
  }
  if (!handler) return false;
  handler(event);
  return true;
}

std::optional<Shortcut> HeadlessPlatform::grabbed_shortcut() const {
  std::lock_guard lock(mutex_);
  return shortcut_;
}

std::vector<Accelerator> HeadlessPlatform::accelerators() const {
  std::lock_guard lock(mutex_);
  return accelerators_;
}

std::optional<TrayIconSpec> HeadlessPlatform::tray_icon() const {
  std::lock_guard lock(mutex_);
  return tray_;
}

// --- for tests --------------------------------------------------------------

void HeadlessPlatform::fail(const std::string& operation, const std::string& message) {
  std::lock_guard lock(mutex_);
  if (message.empty()) {
    // An empty message lifts the failure. The operation must be spelled as the name passed to
    // record, and it has no effect on methods that ignore record's result, such as quit.
    failures_.erase(operation);
  } else {
    failures_[operation] = message;
  }
}

void HeadlessPlatform::set_display_error(std::string message) {
  std::lock_guard lock(mutex_);
  display_error_ = std::move(message);
}

// Arrives through the task queue as a page's message would. The hook is looked up when the task
// runs, so a message may be queued before start. The label is not checked.
void HeadlessPlatform::deliver_page_message(const std::string& label, const std::string& message) {
  post_to_main([this, label, message] {
    if (hooks_.on_page_message) hooks_.on_page_message(label, message);
  });
}

// Plays the desktop changing a window's focus. Other windows keep their flag, so moving the focus
// takes two calls. An unknown label sends no event, but a known one does so even if nothing
// changed.
void HeadlessPlatform::set_focus(const std::string& label, bool focused) {
  {
    std::lock_guard lock(mutex_);
    HeadlessWindow* w = find(label);
    if (!w) return;
    w->focused = focused;
  }
  if (hooks_.on_focus_changed) hooks_.on_focus_changed(label, focused);
}

// There is one sink: a new one replaces the old, and an empty function removes it.
void HeadlessPlatform::on_send_to_page(
    std::function<void(const std::string& label, const std::string& message)> sink) {
  std::lock_guard lock(mutex_);
  sink_ = std::move(sink);
}

// Hands out a copy made under the lock, as do the other getters here, so the caller can go through
// it while other threads keep adding.
std::vector<RecordedCall> HeadlessPlatform::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<std::string> HeadlessPlatform::call_names() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  names.reserve(calls_.size());
  for (const auto& call : calls_) names.push_back(call.name);
  return names;
}

// Clears the log only; windows, selections and set-up failures stay.
void HeadlessPlatform::clear_calls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

std::optional<HeadlessWindow> HeadlessPlatform::window(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> HeadlessPlatform::window_labels() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> labels;
  for (const auto& [label, _] : windows_) labels.push_back(label);
  return labels;
}

std::vector<std::pair<std::string, std::string>> HeadlessPlatform::sent_messages() const {
  std::lock_guard lock(mutex_);
  return sent_;
}

std::string HeadlessPlatform::clipboard() const {
  std::lock_guard lock(mutex_);
  return clipboard_;
}

ActivationPolicy HeadlessPlatform::activation_policy() const {
  std::lock_guard lock(mutex_);
  return policy_;
}

// Empty from start until quit gives a status, which tells a platform still running from one that
// quit with 0.
std::optional<int> HeadlessPlatform::exit_status() const {
  std::lock_guard lock(mutex_);
  return exit_status_;
}

bool HeadlessPlatform::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

}  // namespace corvella::platform
