/*
 * Turns a prompt body and its values into filled text by passing the work between two threads. A
 * fill is asked for on the main thread and parsed on the worker; if the body has no clipboard use,
 * it is filled there at once. Otherwise it goes back to the main thread for the clipboard, then to
 * the worker again for the filling. Either way the result returns to the main thread for the
 * reply.
 */
#include "shell/bridge/placeholder_filler.h"

#include <ctime>
#include <memory>
#include <optional>
#include <utility>

#include "placeholders/template.h"

namespace corvella {

namespace {

CommandResult filled(const placeholders::Template& parsed, const placeholders::Context& context) {
  auto expansion = placeholders::expand(parsed, context);
  if (!expansion) return expansion.error();
  nlohmann::json fields = nlohmann::json::array();
  for (const auto& field : parsed.fields()) fields.push_back({{"name", field.name}, {"default", field.default_value}});
  // Having no cursor is sent as null, which stays distinct from a position of 0.
  const auto& cursor = expansion->cursor_from_end;
  return nlohmann::json{{"fields", std::move(fields)},
                        {"text", std::move(expansion->text)},
                        {"cursor_from_end", cursor ? nlohmann::json(*cursor) : nlohmann::json(nullptr)}};
}

Error quitting() { return Error{"expand_placeholders: Corvella is quitting"}; }

}  // namespace

PlaceholderFiller::PlaceholderFiller(platform::Platform& platform)
    : platform_(platform),
      worker_("placeholders", [&platform](std::function<void()> task) { platform.post_to_main(std::move(task)); }) {}

PlaceholderFiller::~PlaceholderFiller() { stop(); }

void PlaceholderFiller::stop() {
  lifetime_.end();
  worker_.stop();
}

void PlaceholderFiller::fill(std::string body, Values values, Reply reply) {
  auto on_worker = [this, body = std::move(body), values = std::move(values), reply]() mutable {
    // Shared, so the later steps hold a pointer to one parsed template instead of copying it.
    auto parsed = std::make_shared<const placeholders::Template>(placeholders::parse(body));
    placeholders::Context context;
    context.values = std::move(values);
    // The time is taken once, before any clipboard read, so waiting for the clipboard does not
    // shift it.
    const std::time_t now = std::time(nullptr);
    localtime_r(&now, &context.local_time);
    auto answer = [this, reply](CommandResult result) {
      (void)worker_.answer(lifetime_.token(), [reply, result = std::move(result)] { reply(result); });
    };
    if (parsed->clipboard_uses() == 0) return answer(filled(*parsed, context));
    // The clipboard's owner answers through the main loop; no text is an empty one.
    (void)worker_.answer(lifetime_.token(), [this, parsed, context = std::move(context), reply, answer]() mutable {
      platform_.read_clipboard_text([this, alive = lifetime_.token(), parsed, context = std::move(context), reply,
                                     answer](std::optional<std::string> text) mutable {
        // Tested before worker_ is touched, because the clipboard may answer after the filler has
        // stopped.
        if (!alive.alive()) return;
        context.clipboard = std::move(text).value_or("");
        const bool queued = worker_.post([parsed, context = std::move(context), answer] { answer(filled(*parsed, context)); });
        // This already runs on the main thread, so the refusal is given directly.
        if (!queued) reply(quitting());
      });
    });
  };
  // The task holds its own copy of reply, so this one is still usable after the move.
  if (!worker_.post(std::move(on_worker))) reply(quitting());
}

}  // namespace corvella
