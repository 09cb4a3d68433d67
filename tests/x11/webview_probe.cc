// Runs the real application on the X display and looks into its pages:
//
//   webview_probe storage-write KEY VALUE  write local storage in the library
//                                          page, print what the settings page reads
//   webview_probe storage-read KEY         print what the popover page reads
//   webview_probe fetch PATH               print what the library page's fetch of
//                                          PATH answers (status, type, url)
//   webview_probe reach URL                print whether the library page's fetch
//                                          of another origin's URL got through
//   webview_probe bench N                  print start-up time, the bridge round
//                                          trip of N store calls, of the whole
//                                          prompt list, and memory
//   webview_probe memory                   print the PSS of the app and its WebKit
//                                          processes once every window has been
//                                          shown, drawn and hidden again
//   webview_probe editor N                 print the time from a click on a row of
//                                          the library list to the editor drawn with
//                                          that prompt, N rows in turn
//   webview_probe scroll [PX]              scroll the library list from top to bottom,
//                                          PX a frame (300), and print the frame rate
//   webview_probe script LABEL FILE        run FILE (an async function's body) in
//                                          the page of LABEL once the library list is
//                                          loaded and print its answer (for profiling)
//   webview_probe show LABEL FILE HOLD     show the window of LABEL once the library list
//                                          is loaded, run FILE in its page, print the
//                                          answer and keep it up while the file HOLD
//                                          exists (for screenshots)
//   webview_probe silent-end               end the web process as WebKit does when
//                                          it tells no one (no terminated signal),
//                                          then wait until every page answers again
//   webview_probe ready                    start hidden (as --hidden does) and print
//                                          the time to set-up done (shortcut grabbed,
//                                          tray made) and to the panel page's first
//                                          bridge call, the panel able to open
//
// Uses the platform interface; only silent-end reaches into the GTK backend's views.
#include <gtk/gtk.h>
#include <signal.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop.h"
#include "shell/app/application.h"
#include "shell/app/desktop_run.h"
#include "shell/app/force_quit.h"
#include "shell/app/windows.h"

namespace {

using corvella::Result;

double built_ms = -1;
double display_ms = -1;

// Waits (inside the page) for the bridge client, up to five seconds.
// How long a page may take to get its bridge.
constexpr std::chrono::seconds kPageDeadline{90};

constexpr const char* kWaitForBridge =
    "for (let i = 0; i < 100; i++) {"
    "  if (window.__corvella && document.readyState === 'complete') return true;"
    "  await new Promise(r => setTimeout(r, 50));"
    "}"
    "return {bridge: !!window.__corvella, readyState: document.readyState, url: location.href};";

// The page's clock ticks in whole milliseconds, so calls are timed in groups
// of ten: percentiles are of the group means, and the overall mean is exact.
constexpr const char* kRoundTrip =
    "const group = 10, groups = Math.max(1, Math.floor(count / group)), means = [];"
    "const first = performance.now();"
    "for (let g = 0; g < groups; g++) {"
    "  const start = performance.now();"
    "  for (let i = 0; i < group; i++)"
    "    await window.__corvella.invoke('store.count_prompts', {collection_id: null});"
    "  means.push((performance.now() - start) / group);"
    "}"
    "const mean = (performance.now() - first) / (groups * group);"
    "means.sort((a, b) => a - b);"
    "return {mean, p50: means[Math.floor(groups * 0.5)], p99: means[Math.floor(groups * 0.99)]};";

// The whole prompt list (the largest answer a page gets) seven times: its
// median round trip and its size as the page parsed it.
constexpr const char* kListRoundTrip =
    "const times = []; let chars = 0, rows = 0;"
    "for (let i = 0; i < 7; i++) {"
    "  const start = performance.now();"
    "  const list = await window.__corvella.invoke('store.list_prompts', {});"
    "  times.push(performance.now() - start);"
    "  rows = list.length;"
    "  if (i === 0) chars = JSON.stringify(list).length;"
    "}"
    "times.sort((a, b) => a - b);"
    "return {p50: times[3], min: times[0], rows, chars};";

// Waits (inside the library page) until its rows are drawn and the title bar
// counts every prompt: the first load is over. (The list holds a window of
// rows at a time, so its height says nothing of the total.)
constexpr const char* kWaitForList =
    "const wait = (ms) => new Promise((r) => setTimeout(r, ms));"
    "const total = await window.__corvella.invoke('store.count_prompts', {collection_id: null});"
    "for (let i = 0; i < 1200; i++) {"
    "  const count = document.querySelector('.library-titlebar-count')?.textContent;"
    "  if (document.querySelector('.library-item') && count === `${total} prompts`) return total;"
    "  await wait(50);"
    "}"
    "return -1;";

// Resolves with the time once the frame after this one has been drawn: a task
// posted from a frame callback runs after that frame's paint.
constexpr const char* kDrawn =
    "const frame = () => new Promise((r) => requestAnimationFrame(() => r()));"
    "const drawn = () => new Promise((r) => requestAnimationFrame(() => {"
    "  const channel = new MessageChannel();"
    "  channel.port1.onmessage = () => r(performance.now());"
    "  channel.port2.postMessage(0);"
    "}));";

// Clicks `count` rows of the library list in turn (never the one open), each
// time from the click until the editor shows that prompt's title and body and
// the row is marked, then drawn; answers the sorted times.
constexpr const char* kEditorOpen =
    "const pause = (ms) => new Promise((r) => setTimeout(r, ms));"
    "const times = [];"
    "for (let i = 0; i < count; i++) {"
    "  const rows = [...document.querySelectorAll('.library-item:not(.active)')].slice(0, 8);"
    "  const row = rows[i % rows.length];"
    "  const id = row.dataset.promptId;"
    "  const record = await window.__corvella.invoke('store.get_prompt', {id: Number(id)});"
    "  const shown = () => document.querySelector('.library-item.active')?.dataset.promptId === id &&"
    "    document.querySelector('.library-detail-title-editable')?.value === (record.title ?? '') &&"
    "    document.querySelector('.library-detail-body-editable')?.value === (record.body ?? '');"
    "  const started = performance.now();"
    "  const opened = new Promise((resolve) => {"
    "    const observer = new MutationObserver(() => { if (shown()) { observer.disconnect(); resolve(); } });"
    "    observer.observe(document.body, {subtree: true, childList: true, attributes: true, characterData: true});"
    "  });"
    "  row.click();"
    "  await opened;"
    "  times.push(await drawn() - started);"
    "  await pause(150);"
    "}"
    "times.sort((a, b) => a - b);"
    "return times;";

// Scrolls the library list from top to bottom, `step` pixels a frame, and
// answers the frames' times and how many frames showed no row at the top,
// middle or bottom of the list (rows drawn too late).
// The list grows a window at a time as it nears its end: a scroll that reaches
// the end waits there for more rows (those frames count, as a user would
// wait), and the whole list is scrolled once a second passes with none.
constexpr const char* kScroll =
    "const list = document.querySelector('.library-prompts-section');"
    "list.scrollTop = 0;"
    "await frame(); await frame();"
    "const box = list.getBoundingClientRect();"
    "const x = box.left + box.width / 2;"
    "const probes = [box.top + 4, box.top + box.height / 2, box.bottom - 4];"
    "const stamps = []; let blank = 0, stalled = 0, waits = 0, end = 0;"
    "await new Promise((resolve) => {"
    "  const tick = (t) => {"
    "    stamps.push(t);"
    "    if (!stalled && probes.some((y) => !document.elementFromPoint(x, y)?.closest('.library-item'))) blank++;"
    "    end = list.scrollHeight - list.clientHeight;"
    "    if (list.scrollTop >= end - 1) {"
    "      if (++stalled > 60) { stamps.splice(stamps.length - stalled); return resolve(); }"
    "    } else {"
    "      waits += stalled; stalled = 0;"
    "    }"
    "    list.scrollTop = Math.min(end, list.scrollTop + step);"
    "    requestAnimationFrame(tick);"
    "  };"
    "  requestAnimationFrame(tick);"
    "});"
    "const gaps = stamps.slice(1).map((t, i) => t - stamps[i]).sort((a, b) => a - b);"
    "const seconds = (stamps[stamps.length - 1] - stamps[0]) / 1000;"
    "return {frames: stamps.length, seconds, fps: (stamps.length - 1) / seconds, height: end, waits,"
    "  p50: gaps[Math.floor(gaps.length * 0.5)], p95: gaps[Math.floor(gaps.length * 0.95)],"
    "  max: gaps[gaps.length - 1], over25: gaps.filter((g) => g > 25).length, blank};";

// Milliseconds since this process was exec'd.
double ms_since_exec() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  unsigned long long start_ticks = 0;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
    if (i == 22) start_ticks = std::stoull(field);
  }
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const double now_ms = now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
  return now_ms - start_ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Proportional set size in kB of a process, from smaps_rollup.
long pss_kb(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  long value = 0;
  while (rollup >> key) {
    if (key == "Pss:") {
      rollup >> value;
      return value;
    }
    rollup.ignore(4096, '\n');
  }
  return 0;
}

std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> result;
  std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
  pid_t pid;
  while (children >> pid) result.push_back(pid);
  return result;
}

// The name a process gave itself (WebKit's: "WebKitWebProces", cut to 15).
std::string process_name(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

void each_web_view(GtkWidget* widget, const std::function<void(WebKitWebView*)>& visit) {
  if (WEBKIT_IS_WEB_VIEW(widget)) return visit(WEBKIT_WEB_VIEW(widget));
  if (!GTK_IS_CONTAINER(widget)) return;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* child = children; child; child = child->next) each_web_view(GTK_WIDGET(child->data), visit);
  g_list_free(children);
}

// WebKit tells of some ends of a web process (the network process asking for
// it, for one) by no signal at all: the app's handlers of the signal go.
int silence_terminated_signals() {
  int views = 0;
  GList* windows = gtk_window_list_toplevels();
  for (GList* window = windows; window; window = window->next) {
    each_web_view(GTK_WIDGET(window->data), [&views](WebKitWebView* view) {
      const guint id = g_signal_lookup("web-process-terminated", WEBKIT_TYPE_WEB_VIEW);
      // (Disconnecting by signal alone matches nothing: each handler goes by its own id.)
      while (gulong handler = g_signal_handler_find(view, G_SIGNAL_MATCH_ID, id, 0, nullptr, nullptr, nullptr)) {
        g_signal_handler_disconnect(view, handler);
      }
      ++views;
    });
  }
  g_list_free(windows);
  return views;
}

class Probe {
 public:
  Probe(corvella::platform::Platform& desktop, corvella::Application& app, std::vector<std::string> args)
      : desktop_(desktop), app_(app), args_(std::move(args)) {}

  corvella::platform::PlatformHooks hooks() {
    auto hooks = app_.hooks();
    auto ready = hooks.on_ready;
    hooks.on_ready = [this, ready] {
      ready_ms_ = ms_since_exec();
      ready();
      windows_ms_ = ms_since_exec();
      if (hidden_start()) return report_ready();
      wait_for_pages({"main", "popover", "settings", "spotlight"}, [this] { act(); });
    };
    auto message = hooks.on_page_message;
    hooks.on_page_message = [this, message](const std::string& label, const std::string& text) {
      if (label == "main" && first_call_ms_ < 0) first_call_ms_ = ms_since_exec();
      const bool first_panel_call = label == "spotlight" && panel_call_ms_ < 0;
      if (first_panel_call) panel_call_ms_ = ms_since_exec();
      message(label, text);
      if (first_panel_call && hidden_start()) report_ready();
    };
    return hooks;
  }

  int status() const { return status_; }

 private:
  bool hidden_start() const { return !args_.empty() && args_[0] == "ready"; }

  // Once set-up is done and the panel's page has called the bridge.
  void report_ready() {
    if (windows_ms_ < 0 || panel_call_ms_ < 0 || reported_) return;
    reported_ = true;
    std::printf("hidden_setup_done_ms %.1f\nhidden_panel_first_call_ms %.1f\nhidden_ready_ms %.1f\n", windows_ms_,
                panel_call_ms_, std::max(windows_ms_, panel_call_ms_));
    finish(0, "");
  }

  void script(const std::string& label, const std::string& body, std::function<void(std::string)> then) {
    desktop_.run_page_script(label, body, [this, label, then](Result<std::string> result) {
      if (!result) return finish(1, "script in '" + label + "' failed: " + result.error().message);
      then(*result);
    });
  }

  // A view is made when it is first scripted, so its page may still be
  // navigating: that rejects the script at once, and it is tried again a
  // little later until a deadline a loaded machine still meets.
  void wait_for_pages(std::vector<std::string> labels, std::function<void()> then,
                      std::chrono::steady_clock::time_point deadline = {}) {
    if (labels.empty()) return then();
    if (deadline == std::chrono::steady_clock::time_point{}) deadline = std::chrono::steady_clock::now() + kPageDeadline;
    const std::string label = labels.back();
    desktop_.run_page_script(label, kWaitForBridge, [=, this](Result<std::string> ready) mutable {
      if (ready && *ready == "true") {
        labels.pop_back();
        return wait_for_pages(labels, then);
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        return finish(1, "the page of '" + label + "' never got its bridge; at the last try: " +
                             (ready ? *ready : ready.error().message));
      }
      std::thread([=, this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        desktop_.post_to_main([=, this] { wait_for_pages(labels, then, deadline); });
      }).detach();
    });
  }

  void act() {
    const std::string mode = args_.empty() ? "" : args_[0];
    if (mode == "storage-write" && args_.size() == 3) {
      const std::string key = nlohmann::json(args_[1]).dump(), value = nlohmann::json(args_[2]).dump();
      script("main", "localStorage.setItem(" + key + ", " + value + "); return true;", [=, this](std::string) {
        script("settings", "return localStorage.getItem(" + key + ");", [this](std::string read) {
          std::printf("%s\n", nlohmann::json::parse(read).dump().c_str());
          finish(0, "");
        });
      });
      return;
    }
    if (mode == "storage-read" && args_.size() == 2) {
      script("popover", "return localStorage.getItem(" + nlohmann::json(args_[1]).dump() + ");",
             [this](std::string read) {
               std::printf("%s\n", read.c_str());
               finish(0, "");
             });
      return;
    }
    if (mode == "fetch" && args_.size() == 2) {
      const std::string path = nlohmann::json(args_[1]).dump();
      script("main",
             "const r = await fetch(" + path + ");"
             "return {status: r.status, type: r.headers.get('content-type'), url: r.url};",
             [this](std::string answer) {
               std::printf("%s\n", answer.c_str());
               finish(0, "");
             });
      return;
    }
    if (mode == "reach" && args_.size() == 2) {
      const std::string url = nlohmann::json(args_[1]).dump();
      script("main",
             "const violations = [];"
             "document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));"
             "const foreign = await fetch(" + url + ").then((r) => 'answered ' + r.status, () => 'refused');"
             "await new Promise((resolve) => setTimeout(resolve, 0));"
             "return {foreign, violations};",
             [this](std::string answer) {
               std::printf("%s\n", answer.c_str());
               finish(0, "");
             });
      return;
    }
    if (mode == "bench" && args_.size() == 2) {
      const double pages_ms = ms_since_exec();
      const std::string body = "const count = " + std::to_string(std::stoi(args_[1])) + ";" + kRoundTrip;
      script("main", body, [=, this](std::string timing) {
        script("main", kListRoundTrip, [=, this](std::string list) { report(pages_ms, timing, list); });
      });
      return;
    }
    if (mode == "editor" && args_.size() == 2) {
      const std::string body = std::string("const count = ") + std::to_string(std::stoi(args_[1])) + ";" + kDrawn +
                               kEditorOpen;
      script("main", kWaitForList, [=, this](std::string total) {
        if (total == "-1") return finish(1, "the library list did not load");
        script("main", body, [this](std::string answer) {
          const auto times = nlohmann::json::parse(answer);
          const auto at = [&](double q) { return times[static_cast<size_t>(q * (times.size() - 1))].get<double>(); };
          std::printf("editor_open_ms median %.1f min %.1f p90 %.1f max %.1f (n=%zu)\n", at(0.5), at(0), at(0.9),
                      at(1), times.size());
          finish(0, "");
        });
      });
      return;
    }
    if (mode == "scroll" && args_.size() <= 2) {
      const int step = args_.size() == 2 ? std::stoi(args_[1]) : 300;
      const std::string body = "const step = " + std::to_string(step) + ";" + kDrawn + kScroll;
      script("main", kWaitForList, [=, this](std::string total) {
        if (total == "-1") return finish(1, "the library list did not load");
        script("main", body, [=, this](std::string answer) {
          const auto r = nlohmann::json::parse(answer);
          std::printf("scroll_prompts %s\nscroll_px_per_frame %d\nscroll_height_px %.0f\nscroll_frames %d\n"
                      "scroll_seconds %.2f\nscroll_fps %.1f\nscroll_frame_p50_ms %.1f\nscroll_frame_p95_ms %.1f\n"
                      "scroll_frame_max_ms %.1f\nscroll_frames_over_25ms %d\nscroll_frames_with_a_gap %d\n"
                      "scroll_frames_waiting_for_rows %d\n",
                      total.c_str(), step, r["height"].get<double>(), r["frames"].get<int>(),
                      r["seconds"].get<double>(), r["fps"].get<double>(), r["p50"].get<double>(),
                      r["p95"].get<double>(), r["max"].get<double>(), r["over25"].get<int>(),
                      r["blank"].get<int>(), r["waits"].get<int>());
          finish(0, "");
        });
      });
      return;
    }
    if (mode == "script" && args_.size() == 3) {
      std::ifstream file(args_[2]);
      if (!file) return finish(2, "cannot read " + args_[2]);
      const std::string body((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      const std::string label = args_[1];
      script("main", kWaitForList, [=, this](std::string total) {
        if (total == "-1") return finish(1, "the library list did not load");
        script(label, std::string(kDrawn) + body, [this](std::string answer) {
          std::printf("%s\n", answer.c_str());
          finish(0, "");
        });
      });
      return;
    }
    if (mode == "show" && args_.size() == 4) {
      std::ifstream file(args_[2]);
      if (!file) return finish(2, "cannot read " + args_[2]);
      const std::string body((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      const std::string label = args_[1];
      script("main", kWaitForList, [=, this](std::string total) {
        if (total == "-1") return finish(1, "the library list did not load");
        (void)desktop_.show_window(label);
        script(label, std::string(kDrawn) + body, [this](std::string answer) {
          std::printf("%s\n", answer.c_str());
          std::fflush(stdout);
          g_timeout_add(100, [](gpointer data) -> gboolean {
            auto* probe = static_cast<Probe*>(data);
            if (access(probe->args_[3].c_str(), F_OK) == 0) return G_SOURCE_CONTINUE;
            probe->finish(0, "");
            return G_SOURCE_REMOVE;
          }, this);
        });
      });
      return;
    }
    if (mode == "memory" && args_.size() == 1) {
      show_each({"main", "popover", "settings", "spotlight"}, [this] {
        std::printf("pss_after_every_window_mb %.1f\n", total_pss_kb() / 1024.0);
        for (pid_t pid : all_pids()) std::printf("pss_mb %d %.1f\n", static_cast<int>(pid), pss_kb(pid) / 1024.0);
        finish(0, "");
      });
      return;
    }
    if (mode == "silent-end" && args_.size() == 1) {
      // A mark each page forgets when it is loaded again.
      mark_each({"main", "popover", "settings", "spotlight"}, [this] {
        const int views = silence_terminated_signals();
        // What the app logs from here on is about this end.
        std::fprintf(stderr, "probe: ending the web process\n");
        int ended = 0;
        for (pid_t child : children_of(getpid())) {
          if (process_name(child).starts_with("WebKitWebProc") && kill(child, SIGKILL) == 0) ++ended;
        }
        if (views != 4 || ended == 0) {
          return finish(1, "expected 4 views and a web process; found " + std::to_string(views) + " and " +
                               std::to_string(ended));
        }
        wait_for_pages({"main", "popover", "settings", "spotlight"}, [this] {
          unmarked_each({"main", "popover", "settings", "spotlight"}, [this] {
            std::printf("every page loaded again\n");
            finish(0, "");
          });
        });
      });
      return;
    }
    finish(2, "usage: webview_probe storage-write KEY VALUE | storage-read KEY | fetch PATH | reach URL | bench N | "
           "editor N | scroll [PX] | script LABEL FILE | show LABEL FILE HOLD | memory | silent-end | ready");
  }

  static std::vector<pid_t> all_pids() {
    std::vector<pid_t> pids{getpid()};
    for (pid_t child : children_of(getpid())) pids.push_back(child);
    return pids;
  }

  static long total_pss_kb() {
    long total = 0;
    for (pid_t pid : all_pids()) total += pss_kb(pid);
    return total;
  }

  void mark_each(std::vector<std::string> labels, std::function<void()> then) {
    if (labels.empty()) return then();
    const std::string label = labels.back();
    labels.pop_back();
    script(label, "window.__probeMark = true; return true;", [=, this](std::string) { mark_each(labels, then); });
  }

  void unmarked_each(std::vector<std::string> labels, std::function<void()> then) {
    if (labels.empty()) return then();
    const std::string label = labels.back();
    labels.pop_back();
    script(label, "return window.__probeMark === undefined;", [=, this](std::string fresh) {
      if (fresh != "true") return finish(1, "the page of '" + label + "' answers, but was never loaded again");
      unmarked_each(labels, then);
    });
  }

  // Shows each window, lets its page draw a few frames and settle, hides it.
  void show_each(std::vector<std::string> labels, std::function<void()> then) {
    if (labels.empty()) return then();
    const std::string label = labels.front();
    labels.erase(labels.begin());
    (void)desktop_.show_window(label);
    script(label,
           "for (let i = 0; i < 5; i++) await new Promise((r) => requestAnimationFrame(() => r()));"
           "await new Promise((r) => setTimeout(r, 1000)); return true;",
           [=, this](std::string) {
             (void)desktop_.hide_window(label);
             show_each(labels, then);
           });
  }

  void report(double pages_ms, const std::string& timing, const std::string& list) {
    auto t = nlohmann::json::parse(timing);
    auto l = nlohmann::json::parse(list);
    long total = pss_kb(getpid());
    for (pid_t child : children_of(getpid())) total += pss_kb(child);
    std::printf("startup_built_ms %.1f\nstartup_display_ms %.1f\nstartup_loop_ready_ms %.1f\n"
                "startup_windows_created_ms %.1f\n",
                built_ms, display_ms, ready_ms_, windows_ms_);
    std::printf("startup_to_first_library_call_ms %.1f\n", first_call_ms_);
    std::printf("startup_to_four_pages_ready_ms %.1f\n", pages_ms);
    std::printf("bridge_roundtrip_mean_ms %.3f\nbridge_roundtrip_p50_ms %.3f\nbridge_roundtrip_p99_ms %.3f\n",
                t["mean"].get<double>(), t["p50"].get<double>(), t["p99"].get<double>());
    std::printf("list_prompts_roundtrip_p50_ms %.1f\nlist_prompts_roundtrip_min_ms %.1f\n"
                "list_prompts_rows %d\nlist_prompts_answer_kb %.0f\n",
                l["p50"].get<double>(), l["min"].get<double>(), l["rows"].get<int>(),
                l["chars"].get<double>() / 1024.0);
    std::printf("pss_total_mb %.1f (processes: %zu)\n", total / 1024.0, children_of(getpid()).size() + 1);
    finish(0, "");
  }

  void finish(int status, const std::string& message) {
    if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stdout);
    status_ = status;
    corvella::set_force_quit();
    app_.request_exit(status, corvella::ExitKind::exit);
  }

  corvella::platform::Platform& desktop_;
  corvella::Application& app_;
  std::vector<std::string> args_;
  double first_call_ms_ = -1;
  double panel_call_ms_ = -1;
  bool reported_ = false;
  double ready_ms_ = -1;
  double windows_ms_ = -1;
  int status_ = 1;
};

}  // namespace

int main(int argc, char** argv) {
  auto env = corvella::Environment::process();
  auto desktop = corvella::platform::make_desktop_platform(corvella::desktop_options(env));
  // "ready" starts as the login item does.
  corvella::StartOptions options;
  options.hidden = argc >= 2 && std::string(argv[1]) == "ready";
  corvella::Application app(*desktop, env, options);
  if (auto built = app.build(); !built) {
    std::fprintf(stderr, "build failed: %s\n", built.error().message.c_str());
    return 101;
  }
  built_ms = ms_since_exec();
  if (auto display = desktop->open_display(); !display) {
    std::fprintf(stderr, "%s\n", display.error().message.c_str());
    return 101;
  }
  display_ms = ms_since_exec();
  Probe probe(*desktop, app, std::vector<std::string>(argv + 1, argv + argc));
  desktop->run(probe.hooks());
  return probe.status();
}
