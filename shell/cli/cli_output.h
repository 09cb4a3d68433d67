// How the commands print prompts: lines for people, JSON for scripts.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/cli/cli_lookup.h"

namespace corvella::cli {

// The title lists show: the title when it is more than white space, else the
// body's first line (at most 60 UTF-16 units, "…" when cut), else "Untitled".
std::string display_title(std::string_view title, std::string_view body);

// Every field, with the collection and tags by name and the trash time.
nlohmann::json prompt_json(const PromptDetails& details);

// "  12  Title  [Collection]  #tag #other": one line of a list.
std::string list_line(const PromptDetails& details, std::size_t id_width);

// The details as "Name: value" lines, a blank line, then the body.
std::string detail_text(const PromptDetails& details);

}  // namespace corvella::cli
