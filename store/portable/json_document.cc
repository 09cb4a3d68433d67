#include "store/portable/json_document.h"

#include <nlohmann/json.hpp>

#include "store/limits.h"
#include "store/portable/timestamps.h"
#include "store/portable/utf8.h"

namespace corvella::store::portable {
namespace {

using Json = nlohmann::ordered_json;

Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

std::string shown(std::string_view text) {
  constexpr std::size_t kShown = 40;
  if (text.size() <= kShown) return "\"" + std::string(text) + "\"";
  std::size_t cut = kShown;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return "\"" + std::string(text.substr(0, cut)) + "…\"";
}

// nlohmann's parse errors start "[json.exception.parse_error.101] parse error at line 3, column 4: ";
// the line and column are named our own way, the rest is kept.
std::string parse_failure(const nlohmann::json::parse_error& error, std::string_view text) {
  std::string what = error.what();
  const std::size_t column = what.find("column ");
  const std::size_t reason = column == std::string::npos ? std::string::npos : what.find(": ", column);
  if (reason != std::string::npos) what = what.substr(reason + 2);
  const std::size_t at = error.byte == 0 ? 0 : error.byte - 1;
  const std::size_t line_start = text.rfind('\n', at == 0 ? 0 : at - 1);
  const std::size_t column_number = line_start == std::string_view::npos ? at + 1 : at - line_start;
  return "malformed JSON on line " + std::to_string(line_of(text, at)) + ", column " + std::to_string(column_number) +
         ": " + what;
}

class Reader {
 public:
  explicit Reader(std::string where) : where_(std::move(where)) {}

  Result<std::string> text(const Json& object, const char* key, bool required) const {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
      if (required) return fail(std::string("has no \"") + key + "\"");
      return std::string();
    }
    if (!found->is_string()) return fail(std::string("\"") + key + "\" must be text");
    return found->get<std::string>();
  }

  Result<std::optional<std::string>> time(const Json& object, const char* key) const {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::optional<std::string>();
    if (!found->is_string()) return fail(std::string("\"") + key + "\" must be a time such as \"2024-05-01 12:00:00\"");
    std::optional<std::string> normal = normalize_time(found->get_ref<const std::string&>());
    if (!normal) {
      return fail(std::string("\"") + key + "\" is not a time: " + shown(found->get_ref<const std::string&>()) +
                  " (expected e.g. \"2024-05-01 12:00:00\")");
    }
    return normal;
  }

  Result<std::vector<std::string>> names(const Json& object, const char* key) const {
    const auto found = object.find(key);
    std::vector<std::string> names;
    if (found == object.end() || found->is_null()) return names;
    if (!found->is_array()) return fail(std::string("\"") + key + "\" must be a list of names");
    for (const Json& name : *found) {
      if (!name.is_string()) return fail(std::string("\"") + key + "\" must be a list of names");
      names.push_back(name.get<std::string>());
    }
    return names;
  }

  Error fail(const std::string& what) const { return Error{where_ + " " + what}; }

 private:
  std::string where_;
};

Result<PortablePrompt> read_prompt(const Json& json, std::size_t number) {
  Reader reader("prompt " + std::to_string(number));
  if (!json.is_object()) return reader.fail("is not an object");
  Result<std::string> title = reader.text(json, "title", false);
  if (!title) return title.error();
  Reader named("prompt " + std::to_string(number) + " (" + shown(*title) + ")");
  Result<std::string> body = named.text(json, "body", true);
  if (!body) return body.error();
  if (Status sizes = check_prompt_sizes(*title, *body); !sizes) return named.fail(sizes.error().message);

  PortablePrompt prompt;
  prompt.title = std::move(*title);
  prompt.body = std::move(*body);
  for (auto [key, field] : {std::pair{"created_at", &prompt.created_at}, std::pair{"updated_at", &prompt.updated_at},
                            std::pair{"last_copied_at", &prompt.last_copied_at}}) {
    Result<std::optional<std::string>> when = named.time(json, key);
    if (!when) return when.error();
    *field = std::move(*when);
  }
  const auto collection = json.find("collection");
  if (collection != json.end() && !collection->is_null()) {
    if (!collection->is_string()) return named.fail("\"collection\" must be a collection's name or null");
    prompt.collection = collection->get<std::string>();
  }
  Result<std::vector<std::string>> tags = named.names(json, "tags");
  if (!tags) return tags.error();
  prompt.tags = std::move(*tags);

  const auto trashed = json.find("trashed");
  if (trashed != json.end() && !trashed->is_null() && !trashed->is_boolean()) {
    return named.fail("\"trashed\" must be true or false");
  }
  if (trashed != json.end() && trashed->is_boolean() && trashed->get<bool>()) {
    Result<std::optional<std::string>> when = named.time(json, "trashed_at");
    if (!when) return when.error();
    // Trashed at an unknown time: as far as the document knows, when it was last changed.
    prompt.trashed_at = *when ? std::move(*when) : prompt.updated_at;
    if (!prompt.trashed_at) prompt.trashed_at = "";  // filled with the import's time
  }
  return prompt;
}

}  // namespace

std::string write_json_document(const PortableLibrary& library, std::string_view exported_at) {
  Json document = Json::object();
  document["format"] = kDocumentFormat;
  document["version"] = kDocumentVersion;
  document["exported_at"] = exported_at;
  Json collections = Json::array();
  for (const PortableCollection& collection : library.collections) {
    collections.push_back(Json{{"name", collection.name}, {"created_at", optional_text(collection.created_at)}});
  }
  document["collections"] = std::move(collections);
  document["tags"] = library.tags;
  Json prompts = Json::array();
  for (const PortablePrompt& prompt : library.prompts) {
    Json entry = Json::object();
    entry["title"] = prompt.title;
    entry["body"] = prompt.body;
    entry["created_at"] = optional_text(prompt.created_at);
    entry["updated_at"] = optional_text(prompt.updated_at);
    entry["last_copied_at"] = optional_text(prompt.last_copied_at);
    entry["collection"] = optional_text(prompt.collection);
    entry["tags"] = prompt.tags;
    entry["trashed"] = prompt.trashed_at.has_value();
    entry["trashed_at"] = optional_text(prompt.trashed_at);
    prompts.push_back(std::move(entry));
  }
  document["prompts"] = std::move(prompts);
  // The store keeps any bytes; text that is not UTF-8 is written with U+FFFD rather than refused.
  return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

Result<PortableLibrary> read_json_document(std::string_view text) {
  Json document;
  try {
    document = Json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::parse_error& error) {
    return Error{parse_failure(error, text)};
  }
  const auto format = document.is_object() ? document.find("format") : document.end();
  if (!document.is_object() || format == document.end() || *format != kDocumentFormat) {
    return Error{"not a Corvella library export: it has no \"format\": \"" + std::string(kDocumentFormat) + "\""};
  }
  const auto version = document.find("version");
  if (version == document.end() || !version->is_number_integer()) {
    return Error{"the export has no whole-number \"version\""};
  }
  if (*version > kDocumentVersion || *version < 1) {
    return Error{"the export is version " + version->dump() + ", which this version of Corvella cannot read (it reads " +
                 std::to_string(kDocumentVersion) + "); import it with a newer Corvella"};
  }

  PortableLibrary library;
  const auto collections = document.find("collections");
  if (collections != document.end() && !collections->is_null()) {
    if (!collections->is_array()) return Error{"\"collections\" must be a list"};
    std::size_t number = 0;
    for (const Json& entry : *collections) {
      Reader reader("collection " + std::to_string(++number));
      if (!entry.is_object()) return reader.fail("is not an object");
      Result<std::string> name = reader.text(entry, "name", true);
      if (!name) return name.error();
      Result<std::optional<std::string>> created = reader.time(entry, "created_at");
      if (!created) return created.error();
      library.collections.push_back({std::move(*name), std::move(*created)});
    }
  }
  Result<std::vector<std::string>> tags = Reader("the document's").names(document, "tags");
  if (!tags) return tags.error();
  library.tags = std::move(*tags);

  const auto prompts = document.find("prompts");
  if (prompts == document.end() || !prompts->is_array()) return Error{"the export has no \"prompts\" list"};
  library.prompts.reserve(prompts->size());
  std::size_t number = 0;
  for (const Json& entry : *prompts) {
    Result<PortablePrompt> prompt = read_prompt(entry, ++number);
    if (!prompt) return prompt.error();
    library.prompts.push_back(std::move(*prompt));
  }
  return library;
}

}  // namespace corvella::store::portable
