#include "store/portable/json_document.h"

#include <nlohmann/json.hpp>

#include "store/limits.h"
#include "store/portable/timestamps.h"
#include "store/portable/utf8.h"

namespace corvella::store::portable {
namespace {

using Json = nlohmann::json;

// JSON's escapes for quotes, backslashes and control characters; UTF-8 is
// kept as it is, and bytes that are not UTF-8 become U+FFFD (the store keeps
// any bytes, JSON text cannot).
void append_json_string(std::string& out, std::string_view text) {
  constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t at = 0;
  std::size_t plain = 0;  // start of the run of bytes copied as they are
  const auto flush = [&] { out.append(text.data() + plain, at - plain); };
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x80) {
      const std::size_t length = utf8_sequence_length(text, at);
      if (length != 0) {
        at += length;
        continue;
      }
      flush();
      out += "\xEF\xBF\xBD";
      plain = ++at;
      continue;
    }
    if (byte >= 0x20 && byte != '"' && byte != '\\') {
      ++at;
      continue;
    }
    flush();
    switch (byte) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        out += "\\u00";
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
    }
    plain = ++at;
  }
  flush();
  out += '"';
}

void append_json_text(std::string& out, const std::optional<std::string>& text) {
  if (text) {
    append_json_string(out, *text);
  } else {
    out += "null";
  }
}

void append_json_names(std::string& out, const std::vector<std::string>& names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    append_json_string(out, names[i]);
  }
}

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

  // Moves the text out: the document is read once.
  Result<std::string> text(Json& object, const char* key, bool required) const {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
      if (required) return fail(std::string("has no \"") + key + "\"");
      return std::string();
    }
    if (!found->is_string()) return fail(std::string("\"") + key + "\" must be text");
    return std::move(found->get_ref<std::string&>());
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

  Error fail(const std::string& what) const { return Error{where_ + ": " + what}; }

 private:
  std::string where_;
};

Result<PortablePrompt> read_prompt(Json& json, std::size_t number) {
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
  // Written directly rather than through a JSON tree: a library's bodies are
  // tens of megabytes, and the tree would copy them twice.
  std::size_t size = 256;
  for (const PortablePrompt& prompt : library.prompts) size += prompt.title.size() + prompt.body.size() + 320;
  std::string out;
  out.reserve(size + size / 16);
  out += "{\n  \"format\": ";
  append_json_string(out, kDocumentFormat);
  out += ",\n  \"version\": " + std::to_string(kDocumentVersion) + ",\n  \"exported_at\": ";
  append_json_string(out, exported_at);
  out += ",\n  \"collections\": [";
  for (std::size_t i = 0; i < library.collections.size(); ++i) {
    out += i == 0 ? "\n    {\"name\": " : ",\n    {\"name\": ";
    append_json_string(out, library.collections[i].name);
    out += ", \"created_at\": ";
    append_json_text(out, library.collections[i].created_at);
    out += '}';
  }
  out += library.collections.empty() ? "],\n  \"tags\": [" : "\n  ],\n  \"tags\": [";
  append_json_names(out, library.tags);
  out += "],\n  \"prompts\": [";
  for (std::size_t i = 0; i < library.prompts.size(); ++i) {
    const PortablePrompt& prompt = library.prompts[i];
    out += i == 0 ? "\n    {\n      \"title\": " : ",\n    {\n      \"title\": ";
    append_json_string(out, prompt.title);
    out += ",\n      \"body\": ";
    append_json_string(out, prompt.body);
    out += ",\n      \"created_at\": ";
    append_json_text(out, prompt.created_at);
    out += ",\n      \"updated_at\": ";
    append_json_text(out, prompt.updated_at);
    out += ",\n      \"last_copied_at\": ";
    append_json_text(out, prompt.last_copied_at);
    out += ",\n      \"collection\": ";
    append_json_text(out, prompt.collection);
    out += ",\n      \"tags\": [";
    append_json_names(out, prompt.tags);
    out += prompt.trashed_at ? "],\n      \"trashed\": true" : "],\n      \"trashed\": false";
    out += ",\n      \"trashed_at\": ";
    append_json_text(out, prompt.trashed_at);
    out += "\n    }";
  }
  out += library.prompts.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return out;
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
    for (Json& entry : *collections) {
      Reader reader("collection " + std::to_string(++number));
      if (!entry.is_object()) return reader.fail("is not an object");
      Result<std::string> name = reader.text(entry, "name", true);
      if (!name) return name.error();
      Result<std::optional<std::string>> created = reader.time(entry, "created_at");
      if (!created) return created.error();
      library.collections.push_back({std::move(*name), std::move(*created)});
    }
  }
  Result<std::vector<std::string>> tags = Reader("the document").names(document, "tags");
  if (!tags) return tags.error();
  library.tags = std::move(*tags);

  const auto prompts = document.find("prompts");
  if (prompts == document.end() || !prompts->is_array()) return Error{"the export has no \"prompts\" list"};
  library.prompts.reserve(prompts->size());
  std::size_t number = 0;
  for (Json& entry : *prompts) {
    Result<PortablePrompt> prompt = read_prompt(entry, ++number);
    if (!prompt) return prompt.error();
    library.prompts.push_back(std::move(*prompt));
  }
  return library;
}

}  // namespace corvella::store::portable
