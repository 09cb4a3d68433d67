#include "shell/bridge/placeholder_routes.h"

#include <ctime>
#include <map>
#include <memory>

#include "placeholders/template.h"

namespace corvella {

namespace {

struct ExpandArgs {
  std::string body;
  std::map<std::string, std::string, std::less<>> values;
};

Result<ExpandArgs> read_expand(const ArgumentReader& args) {
  return read_into<ExpandArgs>(args.text("body"), args.optional_text_map("values"));
}

bool uses_clipboard(const placeholders::Template& parsed) {
  for (const auto& piece : parsed.pieces) {
    if (piece.placeholder && piece.placeholder->kind == placeholders::Kind::clipboard) return true;
  }
  return false;
}

nlohmann::json answer(const placeholders::Template& parsed, placeholders::Context context) {
  std::time_t now = std::time(nullptr);
  localtime_r(&now, &context.local_time);
  const placeholders::Expansion filled = placeholders::expand(parsed, context);
  nlohmann::json fields = nlohmann::json::array();
  for (const auto& field : parsed.fields()) fields.push_back({{"name", field.name}, {"default", field.default_value}});
  return {{"fields", std::move(fields)},
          {"text", filled.text},
          {"cursor_from_end", filled.cursor_from_end ? nlohmann::json(*filled.cursor_from_end) : nlohmann::json(nullptr)}};
}

}  // namespace

std::vector<Route> placeholder_routes(platform::Platform& platform) {
  return {route<Executor::main_later>(
      "expand_placeholders", read_expand, [&platform](const ExpandArgs& args, const std::string&, Reply reply) {
        auto parsed = std::make_shared<placeholders::Template>(placeholders::parse(args.body));
        placeholders::Context context;
        context.values = args.values;
        if (!uses_clipboard(*parsed)) return reply(answer(*parsed, std::move(context)));
        // The clipboard's owner answers through the main loop; no text is an empty one.
        platform.read_clipboard_text(
            [parsed, context = std::move(context), reply](std::optional<std::string> text) mutable {
              context.clipboard = text.value_or("");
              reply(answer(*parsed, std::move(context)));
            });
      })};
}

}  // namespace corvella
