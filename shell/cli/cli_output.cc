#include "shell/cli/cli_output.h"

#include <cstdint>

namespace corvella::cli {

namespace {

std::string optional_text(const std::optional<std::string>& text) { return text ? *text : std::string("-"); }

}  // namespace

std::string json_text(const nlohmann::json& value) {
  return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

nlohmann::json prompt_json(const PromptDetails& details) {
  const store::Prompt& prompt = details.prompt;
  auto nullable = [](const std::optional<std::string>& text) {
    return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
  };
  return {
      {"id", prompt.id},
      {"title", prompt.title},
      {"display_title", display_title(prompt.title, prompt.body)},
      {"body", prompt.body},
      {"collection", nullable(details.collection)},
      {"tags", details.tags},
      {"created_at", prompt.created_at},
      {"updated_at", prompt.updated_at},
      {"last_copied_at", nullable(prompt.last_copied_at)},
      {"trashed_at", nullable(details.trashed_at)},
  };
}

std::string list_line(const PromptDetails& details, std::size_t id_width) {
  std::string id = std::to_string(details.prompt.id);
  if (id.size() < id_width) id.insert(0, id_width - id.size(), ' ');
  std::string line = id + "  " + display_title(details.prompt.title, details.prompt.body);
  // A title of several lines stays on one line of the list.
  for (char& c : line) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  if (details.collection) line += "  [" + *details.collection + "]";
  if (!details.tags.empty()) {
    line += " ";
    for (const std::string& tag : details.tags) line += " #" + tag;
  }
  return line;
}

std::string detail_text(const PromptDetails& details) {
  const store::Prompt& prompt = details.prompt;
  std::string tags;
  for (const std::string& tag : details.tags) tags += (tags.empty() ? "" : ", ") + tag;
  std::string text = "Id: " + std::to_string(prompt.id) + "\n";
  text += "Title: " + display_title(prompt.title, prompt.body) + "\n";
  text += "Collection: " + optional_text(details.collection) + "\n";
  text += "Tags: " + (tags.empty() ? std::string("-") : tags) + "\n";
  text += "Created: " + prompt.created_at + "\n";
  text += "Updated: " + prompt.updated_at + "\n";
  text += "Last copied: " + optional_text(prompt.last_copied_at) + "\n";
  if (details.trashed_at) text += "In the trash since: " + *details.trashed_at + "\n";
  text += "\n" + prompt.body;
  if (!prompt.body.empty() && prompt.body.back() != '\n') text += "\n";
  return text;
}

}  // namespace corvella::cli
