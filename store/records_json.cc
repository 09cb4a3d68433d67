/*
 * Converts store records to nlohmann json and reads prompts, tags and collections back. For those
 * and for prompt rows, one builder per record type consumes its record and moves the texts out;
 * to_json hands it a copy, while to_json_array hands it the list's own elements, so a record has
 * the same fields either way. The readers fill a local record and assign it last, so an exception
 * leaves the caller's record as it was.
 */
#include "store/records_json.h"

#include <utility>

namespace corvella::store {
namespace {

using Json = nlohmann::json;

// None becomes an explicit null under its key instead of a left-out key, which optional_from_json
// relies on when reading back.
template <typename T>
Json optional_to_json(std::optional<T>&& value) {
  if (!value) return nullptr;
  return Json(std::move(*value));
}

// Null reads as none, but the key itself must be there, since at() throws when it is missing. For
// collection_id, null gives none, 7 gives 7, and the string "7" throws.
template <typename T>
std::optional<T> optional_from_json(const Json& json, const char* key) {
  const Json& value = json.at(key);
  if (value.is_null()) return std::nullopt;
  return value.get<T>();
}

// Builds the object from its parts directly; going through json's operator[]
// would look each key up twice.
Json prompt_object(Prompt&& prompt) {
  // nlohmann::json keeps object keys sorted by default, so the written text starts with "body",
  // whatever the order of these calls.
  Json::object_t object;
  object.emplace("id", prompt.id);
  object.emplace("title", std::move(prompt.title));
  object.emplace("body", std::move(prompt.body));
  object.emplace("created_at", std::move(prompt.created_at));
  object.emplace("updated_at", std::move(prompt.updated_at));
  object.emplace("collection_id", optional_to_json(std::move(prompt.collection_id)));
  object.emplace("last_copied_at", optional_to_json(std::move(prompt.last_copied_at)));
  return Json(std::move(object));
}

// The Prompt object's fields, with head in place of body.
Json row_object(PromptRow&& row) {
  Json::object_t object;
  object.emplace("id", row.id);
  object.emplace("title", std::move(row.title));
  object.emplace("head", std::move(row.head));
  object.emplace("created_at", std::move(row.created_at));
  object.emplace("updated_at", std::move(row.updated_at));
  object.emplace("collection_id", optional_to_json(std::move(row.collection_id)));
  object.emplace("last_copied_at", optional_to_json(std::move(row.last_copied_at)));
  return Json(std::move(object));
}

Json tag_object(Tag&& tag) {
  Json::object_t object;
  object.emplace("id", tag.id);
  object.emplace("name", std::move(tag.name));
  return Json(std::move(object));
}

Json collection_object(Collection&& collection) {
  Json::object_t object;
  object.emplace("id", collection.id);
  object.emplace("name", std::move(collection.name));
  object.emplace("created_at", std::move(collection.created_at));
  return Json(std::move(object));
}

// Converts the records in order, emptying each one as it goes, so a long list never holds two
// copies of its texts.
template <typename Record, typename Convert>
Json array_of(std::vector<Record>&& records, Convert convert) {
  Json::array_t array;
  array.reserve(records.size());
  for (Record& record : records) array.push_back(convert(std::move(record)));
  // The records have already given up their texts; clearing leaves the caller an empty vector
  // rather than a list of hollowed-out records.
  records.clear();
  return Json(std::move(array));
}

}  // namespace

// The explicit copy is what lets the builder move from its argument while the caller's const
// prompt stays intact.
void to_json(Json& json, const Prompt& prompt) { json = prompt_object(Prompt(prompt)); }

void from_json(const Json& json, Prompt& prompt) {
  Prompt read;
  read.id = json.at("id").get<std::int64_t>();
  read.title = json.at("title").get<std::string>();
  read.body = json.at("body").get<std::string>();
  read.created_at = json.at("created_at").get<std::string>();
  read.updated_at = json.at("updated_at").get<std::string>();
  read.collection_id = optional_from_json<std::int64_t>(json, "collection_id");
  read.last_copied_at = optional_from_json<std::string>(json, "last_copied_at");
  prompt = std::move(read);
}

void to_json(Json& json, const PromptRow& row) { json = row_object(PromptRow(row)); }

// Built in place because it holds only numbers, with no texts to move. Collections go out as an
// array, not as an object keyed by id, so their order survives: a collection 3 with five prompts
// becomes an entry with id 3 and count 5.
void to_json(Json& json, const CountSummary& summary) {
  Json::array_t collections;
  collections.reserve(summary.collections.size());
  for (const CountSummary::InCollection& in : summary.collections) {
    Json::object_t object;
    object.emplace("id", in.id);
    object.emplace("count", in.count);
    collections.emplace_back(std::move(object));
  }
  Json::object_t object;
  object.emplace("all", summary.all);
  object.emplace("trash", summary.trash);
  object.emplace("collections", std::move(collections));
  json = Json(std::move(object));
}

void to_json(Json& json, const Tag& tag) { json = tag_object(Tag(tag)); }

// Reads just these two fields; further keys in the object are ignored.
void from_json(const Json& json, Tag& tag) {
  Tag read;
  read.id = json.at("id").get<std::int64_t>();
  read.name = json.at("name").get<std::string>();
  tag = std::move(read);
}

void to_json(Json& json, const Collection& collection) { json = collection_object(Collection(collection)); }

void from_json(const Json& json, Collection& collection) {
  Collection read;
  read.id = json.at("id").get<std::int64_t>();
  read.name = json.at("name").get<std::string>();
  read.created_at = json.at("created_at").get<std::string>();
  collection = std::move(read);
}

// The parameter has a name and so counts as an lvalue; std::move is needed again to pass it on.
Json to_json_array(std::vector<Prompt>&& prompts) { return array_of(std::move(prompts), prompt_object); }

Json to_json_array(std::vector<PromptRow>&& rows) { return array_of(std::move(rows), row_object); }

Json to_json_array(std::vector<Tag>&& tags) { return array_of(std::move(tags), tag_object); }

Json to_json_array(std::vector<Collection>&& collections) {
  return array_of(std::move(collections), collection_object);
}

}  // namespace corvella::store
