#include "shell/bridge/bridge.h"

#include <exception>
#include <utility>

#include "shell/app/diagnostics.h"
#include "shell/bridge/bridge_message.h"
#include "shell/bridge/updater_bridge.h"
#include "store/db_worker.h"

namespace corvella {

namespace {

// Longest part of a bad message quoted in a diagnostic.
constexpr std::size_t kQuotedMessageLength = 120;

// Only running out of memory throws here; the page still gets an answer.
template <typename Run>
auto guarded(std::string_view name, Run run) -> decltype(run()) {
  try {
    return run();
  } catch (const std::exception& error) {
    return Error{std::string(name) + ": " + error.what()};
  }
}

// The answer as the page receives it: JSON text. Text from the database may
// hold invalid UTF-8; it is replaced rather than thrown on.
std::string reply_text(const nlohmann::json& id, const CommandResult& result) {
  nlohmann::json reply{{"id", id}, {"ok", result.ok()}};
  if (result.ok()) {
    reply["value"] = result.value();
  } else {
    reply["error"] = result.error().message;
  }
  return reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

Bridge::Bridge(platform::Platform& platform, const RouteTable& routes, store::DbWorker* database,
               UpdaterBridge* updater)
    : platform_(platform), routes_(routes), database_(database), updater_(updater) {}

void Bridge::handle_message(const std::string& label, const std::string& text) {
  BridgeMessage read = read_bridge_message(text);
  if (!read.id) {
    const std::string why = read.parsed ? "it has no integer id" : read.parsed.error().message;
    log_line("Ignored a bridge message from '" + label + "' that cannot be answered (" + why +
             "): " + text.substr(0, kQuotedMessageLength));
    return;
  }
  const nlohmann::json id = *read.id;
  if (!read.parsed) {
    log_line("Refused a bridge message from '" + label + "': " + read.parsed.error().message);
    answer(label, id, read.parsed.error());
    return;
  }
  nlohmann::json& message = *read.parsed;
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) {
    answer(label, id, Error{"a bridge call needs a command name in 'cmd'"});
    return;
  }
  const std::string name = cmd->get<std::string>();
  nlohmann::json args = nlohmann::json::object();
  if (auto found = message.find("args"); found != message.end() && !found->is_null()) args = std::move(*found);
  if (!args.is_object()) {
    answer(label, id, Error{name + ": arguments must be an object"});
    return;
  }

  const Route* route = routes_.find(name);
  if (route == nullptr) return answer(label, id, unknown_route(name));
  if (auto refusal = unavailable(*route)) return answer(label, id, *refusal);
  Result<Job> job = guarded(route->name, [&] { return route->read(args); });
  if (!job) return answer(label, id, job.error());
  dispatch(label, id, *route, std::move(*job));
}

std::optional<Error> Bridge::unavailable(const Route& route) const {
  switch (route.executor) {
    case Executor::main_thread:
      return std::nullopt;
    case Executor::database:
      if (!database_) return Error{"the database is not open"};
      return std::nullopt;
    case Executor::updater:
      if (!updater_) return unknown_route(route.name);
      return std::nullopt;
    case Executor::main_later:
      return std::nullopt;
  }
  return std::nullopt;
}

void Bridge::dispatch(const std::string& label, const nlohmann::json& id, const Route& route, Job job) {
  const std::string_view name = route.name;
  if (auto* main = std::get_if<MainJob>(&job)) {
    answer(label, id, guarded(name, [&] { return (*main)(label); }));
  } else if (auto* database = std::get_if<DatabaseJob>(&job)) {
    // The worker may finish after this bridge is gone (the application is
    // torn down while calls are queued): it touches only the platform, which
    // outlives us, and the answer runs only while the bridge is alive.
    // A successful answer is written out as text on the worker (a list can
    // be megabytes), so the main thread only hands the text over.
    database_->run_operation(
        std::string(name),
        [name, id, run = std::move(*database)](store::PromptStore& store) -> CommandResult {
          CommandResult result = guarded(name, [&] { return run(store); });
          if (!result) return result;
          return guarded(name, [&]() -> CommandResult { return nlohmann::json(reply_text(id, result)); });
        },
        [&platform = platform_](std::function<void()> task) { platform.post_to_main(std::move(task)); },
        [this, receiver = lifetime_.token(), label, id](CommandResult result) {
          if (!receiver.alive()) return;
          if (!result) return answer(label, id, result);
          platform_.send_to_page(label, std::move(result.value().get_ref<std::string&>()));
        });
  } else if (auto* later = std::get_if<LaterJob>(&job)) {
    // The answer may come after this bridge is gone: then it is dropped.
    Reply reply = [this, receiver = lifetime_.token(), label, id](CommandResult result) {
      if (receiver.alive()) answer(label, id, result);
    };
    if (auto started = guarded(name, [&]() -> CommandResult {
          (*later)(label, reply);
          return nlohmann::json(nullptr);
        });
        !started) {
      answer(label, id, started);
    }
  } else {
    std::get<UpdaterJob>(job)(*updater_, label, [this, label, id](CommandResult result) { answer(label, id, result); });
  }
}

void Bridge::answer(const std::string& label, const nlohmann::json& id, const CommandResult& result) {
  platform_.send_to_page(label, reply_text(id, result));
}

}  // namespace corvella
