/*
 * Checks how prompts, tags and collections turn into JSON and back. Two sample prompts, one with
 * its optional fields set and one without, go through conversion, text and parsing and must come
 * out equal. Lists must match their elements converted one by one, and incomplete or mistyped
 * input must throw.
 */
#include "store/records_json.h"

#include <gtest/gtest.h>

#include <string>

namespace corvella::store {
namespace {

using Json = nlohmann::json;

// The body needs its length, 13 (4 + 1 + 8), to keep the NUL and what follows it.
Prompt filed_prompt() {
  return Prompt{
      7, "Title \"q\"",        std::string("body\0with nul", 13), "2024-01-02 03:04:05", "2024-02-03 04:05:06",
      3, "2024-03-04 05:06:07"};
}

Prompt unfiled_prompt() {
  return Prompt{8, "", "", "2024-01-02 03:04:05", "2024-01-02 03:04:05", std::nullopt, std::nullopt};
}

TEST(RecordsJson, PromptFieldsByNameNoneAsNull) {
  const Json filed = filed_prompt();
  EXPECT_EQ(filed, Json::parse(R"({"id": 7, "title": "Title \"q\"", "body": "body\u0000with nul",
      "created_at": "2024-01-02 03:04:05", "updated_at": "2024-02-03 04:05:06",
      "collection_id": 3, "last_copied_at": "2024-03-04 05:06:07"})"));
  const Json unfiled = unfiled_prompt();
  // at throws when the key is absent, so this proves that an empty optional is written as null and
  // not left out.
  EXPECT_TRUE(unfiled.at("collection_id").is_null());
  EXPECT_TRUE(unfiled.at("last_copied_at").is_null());
  EXPECT_EQ(unfiled.size(), 7u);
}

TEST(RecordsJson, RecordsRoundTrip) {
  for (const Prompt& prompt : {filed_prompt(), unfiled_prompt()}) {
    EXPECT_EQ(Json(prompt).get<Prompt>(), prompt);
    EXPECT_EQ(Json::parse(Json(prompt).dump()).get<Prompt>(), prompt);  // through text, NULs included
  }
  const Tag tag{4, "Work"};
  EXPECT_EQ(Json(tag), Json::parse(R"({"id": 4, "name": "Work"})"));
  EXPECT_EQ(Json(tag).get<Tag>(), tag);
  const Collection collection{5, "Home", "2024-01-01 00:00:00"};
  EXPECT_EQ(Json(collection), Json::parse(R"({"id": 5, "name": "Home", "created_at": "2024-01-01 00:00:00"})"));
  EXPECT_EQ(Json(collection).get<Collection>(), collection);
}

TEST(RecordsJson, ListsConvertLikeTheirElements) {
  std::vector<Prompt> prompts = {filed_prompt(), unfiled_prompt()};
  // Built before the call below, which moves the vector away.
  const Json expected = Json::array({Json(prompts[0]), Json(prompts[1])});
  EXPECT_EQ(to_json_array(std::move(prompts)), expected);
  // No rows must give an empty array; a default Json would be null.
  EXPECT_EQ(to_json_array(std::vector<Tag>{}), Json::array());
  EXPECT_EQ(to_json_array(std::vector<Collection>{{1, "a", "t"}}),
            Json::parse(R"([{"id": 1, "name": "a", "created_at": "t"}])"));
}

TEST(RecordsJson, MissingOrMistypedFieldIsRefused) {
  Json missing = filed_prompt();
  missing.erase("body");
  EXPECT_THROW(missing.get<Prompt>(), nlohmann::json::exception);
  Json mistyped = filed_prompt();
  // A string holding digits is not accepted as a number.
  mistyped["collection_id"] = "3";
  EXPECT_THROW(mistyped.get<Prompt>(), nlohmann::json::exception);
}

}  // namespace
}  // namespace corvella::store
