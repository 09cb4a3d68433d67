/*
 * Puts text on the clipboard, then sends a paste keystroke to the window recorded before the panel
 * was shown. paste_to_active_app does the clipboard and panel steps on the calling thread and
 * hands the window to a detached worker, which waits, activates it, waits again and presses the
 * keys. The command therefore answers without waiting for the paste, and a failure inside the
 * worker reaches only the log.
 */
#include "shell/paste.h"

#include <atomic>
#include <cstdio>
#include <system_error>
#include <thread>

#include "shell/diagnostics.h"
#include "shell/previous_app.h"
#include "shell/windows.h"

namespace corvella {

namespace {

std::atomic<int> running_workers{0};

// Runs on its own thread; the platform opens its own desktop connection here.
void paste_worker(platform::Platform& platform, const std::string& window_id) {
  std::this_thread::sleep_for(kBeforeActivation);
  if (!window_id.empty()) {
    switch (platform.activate_window(window_id)) {
      case platform::Activation::not_found:
        // There is no launch fallback on X11: the keystroke goes to whatever has the focus.
        log_line("No running app found for " + window_id);
        break;
      case platform::Activation::activated:
        log_line("activateWithOptions for " + window_id + " \u2192 true");
        break;
      case platform::Activation::refused:
        log_line("activateWithOptions for " + window_id + " \u2192 false");
        break;
    }
  }
  std::this_thread::sleep_for(kBeforeKeystroke);
  auto keys = platform.open_paste_keys();
  if (!keys) {
    log_line("CGEventSourceCreate returned null \u2014 Accessibility permission may not be granted");
    return;
  }
  keys->down();
  std::this_thread::sleep_for(kKeyHold);
  keys->up();
  log_line("Cmd+V CGEvent posted successfully");
}

}  // namespace

std::string quoted_identifier(std::string_view identifier) {
  std::string out = "\"";
  // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, pass through; as negative chars they
  // would fall below 0x20 and be escaped.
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

int running_paste_workers() { return running_workers.load(std::memory_order_acquire); }

CommandResult paste_to_active_app(platform::Platform& platform, const std::string& text) {
  // Done first: if it fails, the panel stays and no key is sent, so older clipboard text is not
  // pasted instead.
  if (auto written = platform.write_clipboard_text(text); !written) return written.error();
  log_line("Clipboard written");
  if (platform.has_window(kSpotlightWindow)) (void)platform.hide_window(kSpotlightWindow);
  const bool trusted = platform.synthetic_input_available();
  log_line(std::string("Accessibility permission granted: ") + (trusted ? "true" : "false"));
  // Only a warning: the worker still starts, and gives up by itself if open_paste_keys yields
  // nothing.
  if (!trusted) {
    log_warning("Cannot simulate Cmd+V without Accessibility permission!");
    log_warning("Go to System Settings > Privacy & Security > Accessibility and enable Corvella");
  }
  // Copied before the thread starts, so a later showing of the panel cannot change this paste's
  // target.
  std::string window_id = copy_previous_app();
  log_line("Previous app bundle ID: " + quoted_identifier(window_id));
  // Counted before the thread exists, so the count cannot read zero while a worker is starting;
  // the catch below takes it back when none started.
  running_workers.fetch_add(1, std::memory_order_acq_rel);
  try {
    // The detached thread holds platform by reference, so the platform must outlive it;
    // running_paste_workers() tells when none is left.
    std::thread([&platform, window_id = std::move(window_id)] {
      paste_worker(platform, window_id);
      running_workers.fetch_sub(1, std::memory_order_acq_rel);
    }).detach();
  } catch (const std::system_error& error) {
    running_workers.fetch_sub(1, std::memory_order_acq_rel);
    // The text is on the clipboard already; the user can still paste by hand.
    return Error{std::string("cannot start the paste: ") + error.what()};
  }
  return nlohmann::json(nullptr);
}

CommandResult check_accessibility(platform::Platform& platform) {
  return nlohmann::json(platform.synthetic_input_available());
}

}  // namespace corvella
