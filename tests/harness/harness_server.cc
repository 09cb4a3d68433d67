/*
 * Lets a browser page and a test drive the shell over loopback HTTP on a headless platform. A
 * bridge call arrives at /invoke, gets its own id and blocks its server thread on a future until
 * on_page_message sees the answer with that id; messages without an integer id are events and flow
 * through per-subscriber queues to /events streams. The /test routes change or read the platform,
 * several of them through on_main, which waits for the main loop. mutex_ guards the pending calls,
 * subscribers, injected failures and the stopping flag. Routes are registered in the constructor,
 * before listen() starts the serving thread.
 */
#include "tests/harness/harness_server.h"

#include <chrono>

#include "shell/bridge/bridge_message.h"
#include "shell/panel/previous_app.h"
#include "tests/support/test_clock.h"
#include "ui/embedded_assets.h"

namespace corvella::harness {

namespace {

// How long an HTTP call waits for the shell's answer before giving up.
constexpr auto kCallTimeout = std::chrono::seconds(30);
// An open event stream holds one of these threads for its whole life and an unanswered call holds
// one for up to kCallTimeout, so this bounds how many can be open at once.
constexpr size_t kWorkerThreads = 32;
// SSE keep-alive comment interval, so a closed browser tab is noticed.
constexpr auto kKeepAlive = std::chrono::seconds(5);

// A request that names no window speaks for "main".
std::string label_of(const httplib::Request& request) {
  return request.has_param("label") ? request.get_param_value("label") : std::string("main");
}

// Bytes that are not UTF-8 come out as replacement characters; with the default error handler
// dump() would throw on them.
void reply_json(httplib::Response& response, const nlohmann::json& value, int status = 200) {
  response.status = status;
  // With a charset the server leaves the answer uncompressed: on loopback its
  // brotli pass costs far more than the bytes it saves.
  response.set_content(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                       "application/json; charset=utf-8");
}

// Absent fields fall back to 0, and scale to 1.0, so a test names just the ones it cares about.
platform::Display display_from(const nlohmann::json& d) {
  return {d.value("x", 0), d.value("y", 0), d.value("width", 0), d.value("height", 0), d.value("scale", 1.0)};
}

// Runs with the parsed body, or answers 400 when it is not an object.
template <typename Handler>
auto with_object(Handler handler) {
  // The handler is captured by value because the route outlives this call.
  return [handler](const httplib::Request& request, httplib::Response& response) {
    // With exceptions turned off, malformed JSON parses to a discarded value, which is not an
    // object and so takes the same 400 path as an array or a number.
    auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object()) {
      reply_json(response, {{"error", "expected a JSON object"}}, 400);
      return;
    }
    handler(body, response);
  };
}

const char* policy_name(platform::ActivationPolicy policy) {
  return policy == platform::ActivationPolicy::regular ? "regular" : "accessory";
}

}  // namespace

HarnessServer::HarnessServer(platform::HeadlessPlatform& platform, Application& app)
    : platform_(platform), app_(app) {
  // Each open event stream holds a worker thread; four pages plus their calls
  // need more than the default pool.
  server_.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
  // The hook captures this, so the platform must send no page message once this object is gone.
  platform_.on_send_to_page(
      [this](const std::string& label, const std::string& message) { on_page_message(label, message); });
  routes();
}

HarnessServer::~HarnessServer() { stop(); }

// Sorts what the shell sends to a page: an integer id marks the answer to a call, and anything
// else is an event for the streams with the same label. Parsing is done before the lock is taken,
// so a large message does not hold up other threads.
void HarnessServer::on_page_message(const std::string& label, const std::string& message) {
  auto parsed = nlohmann::json::parse(message, nullptr, false);
  std::lock_guard lock(mutex_);
  if (parsed.is_object() && parsed.contains("id") && parsed["id"].is_number_integer()) {
    auto it = pending_.find(parsed["id"].get<std::int64_t>());
    if (it != pending_.end()) {
      // The waiting request holds the future, which keeps the shared state alive after the promise
      // is erased here.
      it->second.set_value(std::move(parsed));
      pending_.erase(it);
    }
    // An answer nobody waits for is dropped here; it must not reach the event streams.
    return;
  }
  for (auto& subscriber : subscribers_) {
    if (subscriber->label == label) subscriber->queue.push_back(message);
  }
  // The streams share one condition variable, so all are woken and each checks its own queue.
  events_ready_.notify_all();
}

// Returns the error text a test set for the command named in this call, if there is one. The match
// is on the whole command name, and the failure stays in force until /test/fail clears it. Takes
// mutex_ itself, so /invoke calls it before its own locked block.
std::optional<std::string> HarnessServer::injected_store_failure(const std::string& text) {
  std::lock_guard lock(mutex_);
  if (store_failures_.empty()) return std::nullopt;
  // Only read when a test asked for a failure; the parser itself does not recurse.
  const auto message = nlohmann::json::parse(text, nullptr, false);
  if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) return std::nullopt;
  auto found = store_failures_.find(message["cmd"].get<std::string>());
  if (found == store_failures_.end()) return std::nullopt;
  return found->second;
}

// Runs the task on the main loop and blocks the calling server thread until it is done. That wait
// is what makes the reference captures valid, here and in the callers, and lets callers read
// results the task wrote. It has no timeout, so the main loop has to be running.
void HarnessServer::on_main(std::function<void()> task) {
  std::promise<void> done;
  auto finished = done.get_future();
  platform_.post_to_main([&] {
    task();
    done.set_value();
  });
  finished.wait();
}

nlohmann::json HarnessServer::state() const {
  nlohmann::json windows = nlohmann::json::object();
  for (const auto& label : platform_.window_labels()) {
    auto w = platform_.window(label);
    // A label without a window behind it is left out instead of failing the whole snapshot.
    if (!w) continue;
    windows[label] = {{"visible", w->visible},
                      {"focused", w->focused},
                      {"minimized", w->minimized},
                      {"maximized", w->maximized},
                      {"x", w->x},
                      {"y", w->y},
                      {"width", w->width},
                      {"height", w->height},
                      {"background", {w->background.red, w->background.green, w->background.blue, w->background.alpha}}};
  }
  nlohmann::json calls = nlohmann::json::array();
  for (const auto& call : platform_.calls()) calls.push_back({{"name", call.name}, {"args", call.args}});
  return {{"windows", windows},
          {"clipboard", platform_.clipboard()},
          {"activation_policy", policy_name(platform_.activation_policy())},
          {"previous_app", copy_previous_app()},
          {"calls", calls}};
}

void HarnessServer::routes() {
  server_.Post("/invoke", [this](const httplib::Request& request, httplib::Response& response) {
    // The page's text goes to the bridge as it came, only its id swapped: parsing
    // and printing it here would recurse over whatever nesting the page sent.
    const auto id_span = find_message_id(request.body);
    // Only the id's own text is parsed. A missing id gives null, which the integer check below
    // turns into a 400, as it does a string id.
    const nlohmann::json page_id =
        id_span ? nlohmann::json::parse(request.body.substr(id_span->offset, id_span->length), nullptr, false)
                : nlohmann::json();
    if (!page_id.is_number_integer()) {
      reply_json(response, {{"ok", false}, {"error", "a bridge call needs an integer id"}}, 400);
      return;
    }
    std::string message = request.body;
    // The shell never sees a call that is made to fail. The answer has status 200 with ok false,
    // since the failure belongs to the command and not to HTTP.
    if (auto failure = injected_store_failure(message); failure) {
      reply_json(response, {{"id", page_id}, {"ok", false}, {"error", *failure}});
      return;
    }
    std::future<nlohmann::json> answer;
    {
      // Pages in different tabs may reuse ids; the harness gives each call its own.
      std::lock_guard lock(mutex_);
      // For example, with page id 7 and next_call_ at 41, the 7 in the text becomes 41, the
      // promise waits under 41, and the reply gets its 7 back below.
      message.replace(id_span->offset, id_span->length, std::to_string(next_call_));
      answer = pending_[next_call_].get_future();
      ++next_call_;
    }
    // The promise is registered before delivery, so even an immediate answer finds it. The lock is
    // released by now because on_page_message takes it for that answer.
    platform_.deliver_page_message(label_of(request), message);
    if (answer.wait_for(kCallTimeout) != std::future_status::ready) {
      // The pending_ entry stays after a timeout; a late answer then sets a value nobody reads and
      // removes the entry.
      reply_json(response, {{"id", page_id}, {"ok", false}, {"error", "the shell did not answer in time"}}, 504);
      return;
    }
    auto reply = answer.get();
    reply["id"] = page_id;
    reply_json(response, reply);
  });

  server_.Get("/events", [this](const httplib::Request& request, httplib::Response& response) {
    // Shared by subscribers_ and the two stream callbacks, so the queue lives as long as any of
    // them needs it.
    auto subscriber = std::make_shared<Subscriber>();
    subscriber->label = label_of(request);
    {
      // Subscribed before the response starts, so events sent in between are queued and not lost.
      std::lock_guard lock(mutex_);
      subscribers_.push_back(subscriber);
    }
    response.set_header("Cache-Control", "no-cache");
    response.set_chunked_content_provider(
        "text/event-stream",
        [this, subscriber](size_t, httplib::DataSink& sink) {
          std::unique_lock lock(mutex_);
          // The server calls this provider again and again while it returns true. Each call waits
          // for an event, for stop() or for the keep-alive interval to pass.
          events_ready_.wait_for(lock, kKeepAlive,
                                 [&] { return stopping_ || !subscriber->queue.empty(); });
          if (stopping_) return false;
          if (subscriber->queue.empty()) {
            lock.unlock();
            // 14 is the length of the comment with its two newlines. A write to a closed tab
            // fails, and returning that false ends the stream.
            return sink.write(": keep-alive\n\n", 14);
          }
          std::string chunk;
          while (!subscriber->queue.empty()) {
            // One server-sent event per message; the blank line ends it. Everything queued goes
            // out in one write.
            chunk += "data: " + subscriber->queue.front() + "\n\n";
            subscriber->queue.pop_front();
          }
          // Released before writing, since a slow reader would otherwise block calls and events
          // for the other pages.
          lock.unlock();
          return sink.write(chunk.data(), chunk.size());
        },
        [this, subscriber](bool) {
          // Runs when the stream ends, so later events are no longer queued for a page that has
          // left.
          std::lock_guard lock(mutex_);
          std::erase(subscribers_, subscriber);
        });
  });

  server_.Get("/test/state", [this](const httplib::Request&, httplib::Response& response) {
    nlohmann::json value;
    // Built on the main loop, so the snapshot is not taken in the middle of another main-loop
    // task.
    on_main([&] { value = state(); });
    reply_json(response, value);
  });

  server_.Post("/test/emit", [this](const httplib::Request& request, httplib::Response& response) {
    auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("event") || !body["event"].is_string()) {
      reply_json(response, {{"error", "expected {\"event\": name, \"payload\": value}"}}, 400);
      return;
    }
    // A missing payload is emitted as null.
    on_main([&] { app_.events().emit(body["event"].get<std::string>(), body.value("payload", nlohmann::json())); });
    reply_json(response, {{"ok", true}});
  });

  server_.Post("/test/close", [this](const httplib::Request& request, httplib::Response& response) {
    auto body = nlohmann::json::parse(request.body, nullptr, false);
    bool cancelled = false;
    // A body that is not an object is not refused here; it gives an empty label.
    const std::string label = body.is_object() ? body.value("label", "") : "";
    on_main([&] { cancelled = platform_.request_close(label); });
    reply_json(response, {{"cancelled", cancelled}});
  });

  server_.Post("/test/focus", [this](const httplib::Request& request, httplib::Response& response) {
    auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object()) {
      reply_json(response, {{"error", "expected {\"label\", \"focused\"}"}}, 400);
      return;
    }
    on_main([&] { platform_.set_focus(body.value("label", ""), body.value("focused", true)); });
    reply_json(response, {{"ok", true}});
  });

  server_.Post("/test/fail", [this](const httplib::Request& request, httplib::Response& response) {
    auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object()) {
      reply_json(response, {{"error", "expected {\"operation\", \"message\"}"}}, 400);
      return;
    }
    const std::string operation = body.value("operation", "");
    const std::string text = body.value("message", "");
    // The prefix decides who fails the call: store commands are answered by /invoke from
    // store_failures_, other operations by the platform. An empty message clears a store failure.
    if (operation.starts_with("store.")) {
      // Store operations fail here, as a broken disk or database would answer them.
      std::lock_guard lock(mutex_);
      if (text.empty()) store_failures_.erase(operation);
      else store_failures_[operation] = text;
    } else {
      platform_.fail(operation, text);
    }
    reply_json(response, {{"ok", true}});
  });

  server_.Post("/test/displays", with_object([this](const nlohmann::json& body, httplib::Response& response) {
    std::vector<platform::Display> displays;
    for (const auto& d : body.value("displays", nlohmann::json::array())) displays.push_back(display_from(d));
    std::optional<platform::Display> primary;
    // Without a primary object the platform is told there is no primary display.
    if (body.contains("primary") && body["primary"].is_object()) primary = display_from(body["primary"]);
    platform_.set_displays(std::move(displays), primary);
    reply_json(response, {{"ok", true}});
  }));

  server_.Post("/test/frontmost", with_object([this](const nlohmann::json& body, httplib::Response& response) {
    platform_.set_frontmost_window(body.value("window", ""));
    reply_json(response, {{"ok", true}});
  }));

  // What the next file dialogs answer: the paths, or none (cancelled).
  server_.Post("/test/paths", with_object([this](const nlohmann::json& body, httplib::Response& response) {
    std::vector<std::filesystem::path> paths;
    for (const auto& path : body.value("paths", nlohmann::json::array())) paths.emplace_back(path.get<std::string>());
    platform_.set_path_choice(std::move(paths));
    reply_json(response, {{"ok", true}});
  }));

  server_.Post("/test/trust", with_object([this](const nlohmann::json& body, httplib::Response& response) {
    platform_.set_synthetic_input(body.value("available", true));
    reply_json(response, {{"ok", true}});
  }));

  server_.Post("/test/shortcut", with_object([this](const nlohmann::json& body, httplib::Response& response) {
    // Any state other than "released" counts as a press.
    const auto state = body.value("state", "pressed") == "released" ? platform::KeyState::released
                                                                       : platform::KeyState::pressed;
    bool delivered = false;
    on_main([&] { delivered = platform_.press_shortcut(state); });
    reply_json(response, {{"delivered", delivered}});
  }));

  server_.Post("/test/tray", with_object([this](const nlohmann::json& body, httplib::Response& response) {
    platform::TrayEvent event;
    const std::string button = body.value("button", "left");
    // An unknown button name counts as left, and any state but "down" as up.
    event.button = button == "right" ? platform::MouseButton::right
                   : button == "middle" ? platform::MouseButton::middle
                                        : platform::MouseButton::left;
    event.state = body.value("state", "up") == "down" ? platform::ButtonState::down : platform::ButtonState::up;
    // The icon rectangle stays unset unless the test sends one.
    if (body.contains("icon") && body["icon"].is_object()) {
      const auto& r = body["icon"];
      event.icon = platform::Rect{r.value("x", 0), r.value("y", 0), r.value("width", 0), r.value("height", 0)};
    }
    bool delivered = false;
    on_main([&] { delivered = platform_.send_tray_event(event); });
    reply_json(response, {{"delivered", delivered}});
  }));

  server_.Post("/test/menu", with_object([this](const nlohmann::json& body, httplib::Response& response) {
    const std::string id = body.value("id", "");
    const bool tray = body.value("tray", false);
    bool delivered = false;
    // One route covers both menus: tray true picks the tray item with this id, otherwise the id
    // goes in as an accelerator.
    on_main([&] { delivered = tray ? platform_.choose_tray_item(id) : platform_.press_accelerator(id); });
    reply_json(response, {{"delivered", delivered}});
  }));

  server_.Post("/test/clock", with_object([](const nlohmann::json& body, httplib::Response& response) {
    const auto seconds = body.find("advance_seconds");
    // A fraction such as 1.5 is refused, not rounded.
    if (seconds == body.end() || !seconds->is_number_integer()) {
      reply_json(response, {{"error", "expected {\"advance_seconds\": whole seconds}"}}, 400);
      return;
    }
    auto offset = testing::advance_test_clock(std::chrono::seconds(seconds->get<std::int64_t>()));
    if (!offset) {
      reply_json(response, {{"error", offset.error().message}}, 400);
      return;
    }
    // Reports the offset that advance_test_clock returned, cut to whole seconds, not the step just
    // asked for.
    reply_json(response, {{"offset_seconds", std::chrono::duration_cast<std::chrono::seconds>(*offset).count()}});
  }));

  // Everything else: the embedded pages, nothing from the file system.
  server_.Get(R"(/.*)", [](const httplib::Request& request, httplib::Response& response) {
    // This pattern matches any GET path and handlers are tried in the order they were registered,
    // so it has to stay behind /events and /test/state.
    std::string path = request.path == "/" ? "/index.html" : request.path;
    const ui::Asset* asset = ui::find_asset(path);
    if (!asset) {
      response.status = 404;
      response.set_content("Not found", "text/plain; charset=utf-8");
      return;
    }
    response.set_content(reinterpret_cast<const char*>(asset->bytes.data()), asset->bytes.size(),
                         std::string(asset->mime_type).c_str());
  });
}

Result<int> HarnessServer::listen(int port) {
  // Port 0 lets the system pick a free port. bind_to_port only says whether it worked, so its
  // failure is mapped to -1 to share the check below.
  int bound = port == 0 ? server_.bind_to_any_port("127.0.0.1") : (server_.bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound < 0) return Error{"cannot listen on 127.0.0.1:" + std::to_string(port)};
  // The socket is bound before the thread starts, so a failure is reported to the caller and the
  // returned port is the real one.
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  return bound;
}

// The flag is set under the lock so that a stream about to wait cannot miss it, and the streams
// are woken before the join, which waits for their threads. The destructor calls this again after
// an explicit stop; by then thread_ is no longer joinable.
void HarnessServer::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  events_ready_.notify_all();
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace corvella::harness
