/*
 * Formats prompts for the commands in two ways: JSON that keeps the stored text, and plain lines
 * whose library text goes through terminal_text. Both start from PromptDetails, and both take the
 * title from display_title, though the JSON carries the stored title beside it.
 */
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
  // Absent values become null, so the object has the same keys for every prompt.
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

std::string shown_title(const store::Prompt& prompt) {
  return terminal_text(display_title(prompt.title, prompt.body), TextShape::one_line);
}

std::string list_line(const PromptDetails& details, std::size_t id_width) {
  std::string id = std::to_string(details.prompt.id);
  // Pads on the left to align a list: with a width of 4, id 12 becomes "  12". A longer id is
  // never cut.
  if (id.size() < id_width) id.insert(0, id_width - id.size(), ' ');
  std::string line = id + "  " + shown_title(details.prompt);
  if (details.collection) line += "  [" + terminal_text(*details.collection, TextShape::one_line) + "]";
  if (!details.tags.empty()) {
    // This space and the one before each '#' put two spaces ahead of the first tag and one between
    // tags.
    line += " ";
    for (const std::string& tag : details.tags) line += " #" + terminal_text(tag, TextShape::one_line);
  }
  return line;
}

std::string detail_text(const PromptDetails& details) {
  const store::Prompt& prompt = details.prompt;
  std::string tags;
  // Joined as stored; field() below makes the whole list fit for the terminal in one pass.
  for (const std::string& tag : details.tags) tags += (tags.empty() ? "" : ", ") + tag;
  const auto field = [](const std::optional<std::string>& text) {
    return terminal_text(optional_text(text), TextShape::one_line);
  };
  std::string text = "Id: " + std::to_string(prompt.id) + "\n";
  text += "Title: " + shown_title(prompt) + "\n";
  text += "Collection: " + field(details.collection) + "\n";
  // An empty list is passed as no value, so it prints as "-" like other absent fields.
  text += "Tags: " + field(tags.empty() ? std::nullopt : std::optional(tags)) + "\n";
  text += "Created: " + field(prompt.created_at) + "\n";
  text += "Updated: " + field(prompt.updated_at) + "\n";
  text += "Last copied: " + field(prompt.last_copied_at) + "\n";
  if (details.trashed_at) text += "In the trash since: " + field(details.trashed_at) + "\n";
  text += "\n" + terminal_text(prompt.body, TextShape::lines);
  // Adds the final newline only where a body that is not empty lacks one.
  if (!prompt.body.empty() && prompt.body.back() != '\n') text += "\n";
  return text;
}

}  // namespace corvella::cli
