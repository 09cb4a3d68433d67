// Records as the JSON the pages receive: the fields by name, none as null.
#pragma once

#include <nlohmann/json.hpp>
#include <vector>

#include "store/records.h"

namespace corvella::store {

// For nlohmann's conversions (json(prompt), j.get<Prompt>()). from_json throws
// nlohmann::json's exceptions on a missing field or a wrong type.
void to_json(nlohmann::json& json, const Prompt& prompt);
void from_json(const nlohmann::json& json, Prompt& prompt);
void to_json(nlohmann::json& json, const PromptRow& row);
void to_json(nlohmann::json& json, const CountSummary& summary);
void to_json(nlohmann::json& json, const Tag& tag);
void from_json(const nlohmann::json& json, Tag& tag);
void to_json(nlohmann::json& json, const Collection& collection);
void from_json(const nlohmann::json& json, Collection& collection);

// Whole lists, moving the texts instead of copying them: a list of the whole
// library carries every body.
nlohmann::json to_json_array(std::vector<Prompt>&& prompts);
nlohmann::json to_json_array(std::vector<PromptRow>&& rows);
nlohmann::json to_json_array(std::vector<Tag>&& tags);
nlohmann::json to_json_array(std::vector<Collection>&& collections);

}  // namespace corvella::store
