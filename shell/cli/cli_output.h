// How the commands print prompts: lines for people, JSON for scripts.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/cli/cli_lookup.h"
#include "shell/cli/terminal_text.h"
#include "store/portable/display_title.h"

namespace corvella::cli {

using store::portable::display_title;

// Every field, with the collection and tags by name and the trash time.
nlohmann::json prompt_json(const PromptDetails& details);

// JSON for scripts, two-space indented. A byte that is not UTF-8 (a body
// written by another program) prints as U+FFFD instead of ending the command.
std::string json_text(const nlohmann::json& value);

// The lines below are for a person at a terminal: every text from the
// library in them goes through terminal_text(), so its control characters
// show instead of acting. JSON and a bare body stay exact.

// The display title on one line, fit for a terminal.
std::string shown_title(const store::Prompt& prompt);

// "  12  Title  [Collection]  #tag #other": one line of a list.
std::string list_line(const PromptDetails& details, std::size_t id_width);

// The details as "Name: value" lines, a blank line, then the body.
std::string detail_text(const PromptDetails& details);

}  // namespace corvella::cli
