#include "shell/panel/paste.h"

#include <algorithm>
#include <cstdio>
#include <future>
#include <limits>
#include <optional>
#include <memory>
#include <thread>

#include "shell/app/diagnostics.h"
#include "shell/app/windows.h"
#include "shell/panel/paste_keys_settings.h"
#include "shell/panel/previous_app.h"

namespace corvella {

namespace {

using RestoreHandle = std::weak_ptr<ClipboardRestore>;

// Runs step on the main thread and waits, time-boxed, until it calls its
// done; a restore gone by then (the application quits) is no step at all.
std::optional<Status> on_main_and_wait(platform::Platform& platform, const RestoreHandle& restore,
                                       std::function<void(ClipboardRestore&, std::function<void(Status)>)> step,
                                       std::chrono::milliseconds limit) {
  auto finished = std::make_shared<std::promise<Status>>();
  std::future<Status> done = finished->get_future();
  platform.post_to_main([restore, finished, step = std::move(step)] {
    auto alive = restore.lock();
    if (!alive) {
      finished->set_value(Error{"Corvella is quitting"});
      return;
    }
    step(*alive, [finished](Status status) { finished->set_value(std::move(status)); });
  });
  if (done.wait_for(limit) != std::future_status::ready) return std::nullopt;
  return done.get();
}

// Puts the text in the PRIMARY selection from the main thread and waits,
// time-boxed, until it is there: the keystroke that pastes it comes next.
// With a restore, what PRIMARY held is saved first and goes back with the clipboard's.
void write_primary_from_worker(platform::Platform& platform, const RestoreHandle& restore, bool restoring,
                               const std::string& text) {
  std::optional<Status> written;
  if (restoring) {
    written = on_main_and_wait(
        platform, restore,
        [text](ClipboardRestore& keeper, std::function<void(Status)> done) { keeper.offer_primary(text, done); },
        kPrimaryWait + RestoreTiming{}.save_limit);
  } else {
    auto finished = std::make_shared<std::promise<Status>>();
    std::future<Status> done = finished->get_future();
    platform.post_to_main([&platform, finished, text] { finished->set_value(platform.write_primary_text(text)); });
    if (done.wait_for(kPrimaryWait) == std::future_status::ready) written = done.get();
  }
  if (!written) {
    log_line("The PRIMARY selection was not written in time; pasting anyway");
    return;
  }
  if (!*written) log_line("Cannot write the PRIMARY selection: " + written->error().message);
}

// Runs on the paste worker; the platform opens its own desktop connection here.
// After the paste keystroke: the caret back to where the text's {{cursor}} was.
void move_caret_back(platform::Platform& platform, std::size_t characters) {
  if (characters == 0) return;
  std::this_thread::sleep_for(kBeforeCaretMove);
  const int count = static_cast<int>(std::min<std::size_t>(characters, std::numeric_limits<int>::max()));
  if (auto moved = platform.press_left_arrow(count); !moved) {
    log_line("The caret stays at the end of the pasted text: " + moved.error().message);
    return;
  }
  log_line("Caret moved back " + std::to_string(count) + " characters");
}

// restore is empty when the paste leaves the text on the clipboard.
void paste_worker(platform::Platform& platform, const SerialWorker& worker, const RestoreHandle& restore,
                  const std::string& window_id, const std::string& text, const std::filesystem::path& rules_file,
                  std::size_t caret_back) {
  const bool restoring = !restore.expired();
  std::this_thread::sleep_for(kBeforeActivation);
  if (!window_id.empty()) {
    switch (platform.activate_window(window_id)) {
      case platform::Activation::not_found:
        // There is no launch fallback on X11: the keystroke goes to whatever has the focus.
        log_line("No window found for " + window_id);
        break;
      case platform::Activation::activated:
        log_line("Activating window " + window_id + " \u2192 true");
        break;
      case platform::Activation::refused:
        log_line("Activating window " + window_id + " \u2192 false");
        break;
    }
  }
  std::this_thread::sleep_for(kBeforeKeystroke);
  auto rules = read_paste_rules(rules_file);
  if (!rules) log_line("Ignoring the paste keys settings: " + rules.error().message);
  auto keys = platform.open_paste_keys(rules ? *rules : std::vector<platform::PasteRule>{});
  if (!keys) {
    // The user pastes by hand: the text stays, as a copy would.
    if (restoring) {
      platform.post_to_main([restore, text] {
        if (auto keeper = restore.lock()) keeper->keep_as_copy(text);
      });
    }
    if (const std::string why = platform.paste_keys_problem(); !why.empty()) {
      // Copied, not pasted: say so, never claim the paste.
      log_line("Cannot post the paste keystroke: " + why + "; the text stays on the clipboard to paste by hand");
      log_line(std::string("Notice: ") + kCopiedNotice);
      platform.show_notice(kCopiedNotice);
      return;
    }
    log_line("Cannot post the paste keystroke: the X server offers no XTEST extension; "
             "the text stays on the clipboard to paste by hand");
    return;
  }
  const platform::PasteKeystroke keystroke = keys->keystroke();
  if (keystroke == platform::PasteKeystroke::shift_insert) {
    write_primary_from_worker(platform, restore, restoring && !worker.stopping(), text);
  }
  // While Corvella quits the main thread waits for this worker, and the
  // clipboard goes with the process anyway.
  if (restoring && !worker.stopping()) {
    // Reads of the text count from the keystroke on: earlier ones are a clipboard manager's.
    auto armed = on_main_and_wait(
        platform, restore,
        [](ClipboardRestore& keeper, std::function<void(Status)> done) {
          keeper.expect_read();
          done({});
        },
        kPrimaryWait);
    if (!armed) log_line("The clipboard's restore was not prepared in time; it follows the read limit");
  }
  keys->down();
  std::this_thread::sleep_for(kKeyHold);
  keys->up();
  log_line(std::string(paste_keys_label(keystroke)) + " keystroke posted" +
           (keystroke == platform::PasteKeystroke::shift_insert ? " (the text is in the PRIMARY selection too)" : ""));
  move_caret_back(platform, caret_back);
}

}  // namespace

std::string quoted_identifier(std::string_view identifier) {
  std::string out = "\"";
  for (unsigned char c : identifier) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char escaped[12];
          std::snprintf(escaped, sizeof escaped, "\\u{%x}", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

void paste_to_active_app(const PasteServices& services, const std::string& text,
                         const std::filesystem::path& rules_file, std::size_t caret_back,
                         std::function<void(CommandResult)> reply) {
  platform::Platform& platform = services.platform;
  const bool trusted = platform.synthetic_input_available();
  bool restoring = false;
  if (trusted) {
    auto wanted = services.settings.restore_after_paste();
    if (!wanted) log_line("Ignoring the clipboard setting: " + wanted.error().message);
    restoring = !wanted || *wanted;
  }
  RestoreHandle restore = restoring ? RestoreHandle(services.restore) : RestoreHandle();
  auto go_on = [&platform, &worker = services.worker, restore, restoring, trusted, text, rules_file, caret_back,
                reply = std::move(reply)](Status written) {
    if (!written) {
      reply(written.error());
      return;
    }
    log_line(restoring ? "Clipboard written (what it held goes back after the paste)" : "Clipboard written");
    if (platform.has_window(kSpotlightWindow)) (void)platform.hide_window(kSpotlightWindow);
    const std::string input = platform.synthetic_input_name();
    log_line("Synthetic input (" + input + ") available: " + (trusted ? "true" : "false"));
    if (!trusted) {
      log_warning(input == "XTEST"
                      ? std::string("This X server has no XTEST extension, so Corvella cannot post the paste keystroke.")
                      : "Corvella cannot post the paste keystroke through " + input + ".");
      log_warning("The prompt is on the clipboard: paste it with Ctrl+V (Ctrl+Shift+V in a terminal).");
    }
    std::string window_id = copy_previous_app();
    log_line("Previous window id: " + quoted_identifier(window_id));
    const bool queued = worker.post([&platform, &worker, restore, window_id = std::move(window_id), text, rules_file,
                                     caret_back] {
      paste_worker(platform, worker, restore, window_id, text, rules_file, caret_back);
    });
    if (!queued) {
      // Only while the application quits; the text stays on the clipboard to paste by hand.
      if (auto keeper = restore.lock()) keeper->keep_as_copy(text);
      reply(Error{"cannot paste: Corvella is quitting (the text is on the clipboard)"});
      return;
    }
    reply(nlohmann::json(nullptr));
  };
  if (restoring) {
    services.restore->begin(text, std::move(go_on));
  } else {
    go_on(platform.write_clipboard_text(text));
  }
}

CommandResult check_accessibility(platform::Platform& platform) {
  return nlohmann::json(platform.synthetic_input_available());
}

}  // namespace corvella
