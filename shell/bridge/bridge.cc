#include "shell/bridge/bridge.h"

#include <cmath>

#include "shell/app/diagnostics.h"
#include "shell/bridge/bridge_message.h"
#include "shell/bridge/updater_bridge.h"
#include "store/db_worker.h"

namespace corvella {

namespace {

constexpr std::string_view kStorePrefix = "store.";
constexpr std::string_view kWindowPrefix = "window.";
constexpr std::string_view kClipboardPrefix = "clipboard.";

// Longest part of a bad message quoted in a diagnostic.
constexpr std::size_t kQuotedMessageLength = 120;

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

Status check_all(std::string_view command, const nlohmann::json& args, std::initializer_list<ArgumentSpec> definitions) {
  for (const auto& definition : definitions) {
    if (auto checked = check_argument(command, args, definition); !checked) return checked;
  }
  return {};
}

CommandResult null_or_error(const Status& status) {
  if (!status) return status.error();
  return nlohmann::json(nullptr);
}

}  // namespace

Bridge::Bridge(platform::Platform& platform, const CommandTable& commands, store::DbWorker* database,
               UpdaterBridge* updater)
    : platform_(platform), commands_(commands), database_(database), updater_(updater) {}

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

  if (starts_with(name, kStorePrefix)) {
    if (!database_) {
      answer(label, id, Error{"the database is not open"});
      return;
    }
    // The worker may finish after this bridge is gone (the application is
    // torn down while calls are queued): it touches only the platform, which
    // outlives us, and the answer runs only while the bridge is alive.
    database_->run_operation(
        name.substr(kStorePrefix.size()), std::move(args),
        [&platform = platform_](std::function<void()> task) { platform.post_to_main(std::move(task)); },
        [this, alive = std::weak_ptr<bool>(alive_), label, id](Result<nlohmann::json> result) {
          if (alive.lock()) answer(label, id, result);
        });
    return;
  }
  if (starts_with(name, kWindowPrefix)) {
    answer(label, id, window_operation(label, std::string_view(name).substr(kWindowPrefix.size()), args));
    return;
  }
  if (starts_with(name, kClipboardPrefix)) {
    answer(label, id, clipboard_operation(std::string_view(name).substr(kClipboardPrefix.size()), args));
    return;
  }
  if (updater_ && UpdaterBridge::handles(name)) {
    updater_->handle(label, name, [this, label, id](CommandResult result) { answer(label, id, result); });
    return;
  }
  answer(label, id, commands_.dispatch(name, args));
}

void Bridge::answer(const std::string& label, const nlohmann::json& id, const CommandResult& result) {
  nlohmann::json reply{{"id", id}, {"ok", result.ok()}};
  if (result.ok()) {
    reply["value"] = result.value();
  } else {
    reply["error"] = result.error().message;
  }
  // Text from the database may hold invalid UTF-8; replace rather than throw.
  platform_.send_to_page(label, reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

CommandResult Bridge::window_operation(const std::string& label, std::string_view op, const nlohmann::json& args) {
  const std::string command = "window." + std::string(op);
  if (op == "label") return nlohmann::json(label);
  if (op == "hide") return null_or_error(platform_.hide_window(label));
  if (op == "close") return null_or_error(platform_.close_window(label));
  if (op == "minimize") return null_or_error(platform_.minimize_window(label));
  if (op == "toggle_maximize") return null_or_error(platform_.toggle_maximize_window(label));
  if (op == "start_dragging") return null_or_error(platform_.start_dragging_window(label));
  if (op == "set_size") {
    auto checked = check_all(command, args, {{"width", ArgumentType::number}, {"height", ArgumentType::number}});
    if (!checked) return checked.error();
    const double width = args["width"].get<double>();
    const double height = args["height"].get<double>();
    if (!(width >= 1 && height >= 1 && width <= 1e5 && height <= 1e5)) {
      return Error{command + ": width and height must be between 1 and 100000"};
    }
    return null_or_error(platform_.set_window_size(label, static_cast<int>(std::lround(width)),
                                                   static_cast<int>(std::lround(height))));
  }
  if (op == "set_background_color") {
    auto checked = check_all(command, args,
                             {{"red", ArgumentType::byte},
                              {"green", ArgumentType::byte},
                              {"blue", ArgumentType::byte},
                              {"alpha", ArgumentType::byte}});
    if (!checked) return checked.error();
    platform::Rgba color{args["red"].get<std::uint8_t>(), args["green"].get<std::uint8_t>(),
                         args["blue"].get<std::uint8_t>(), args["alpha"].get<std::uint8_t>()};
    return null_or_error(platform_.set_window_background(label, color));
  }
  return Error{"Unknown command: " + command};
}

CommandResult Bridge::clipboard_operation(std::string_view op, const nlohmann::json& args) {
  const std::string command = "clipboard." + std::string(op);
  if (op != "write_text") return Error{"Unknown command: " + command};
  if (auto checked = check_argument(command, args, {"text", ArgumentType::string}); !checked) return checked.error();
  return null_or_error(platform_.write_clipboard_text(args["text"].get_ref<const std::string&>()));
}

}  // namespace corvella
