#include "store/portable/json_document.h"

#include <algorithm>
#include <iterator>
#include <set>

#include <nlohmann/json.hpp>

#include "store/limits.h"
#include "store/portable/timestamps.h"
#include "store/portable/utf8.h"
#include "store/versions.h"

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

// "line 3, column 4" for the byte at `offset` (from 0).
std::string position_text(std::string_view text, std::size_t offset) {
  const std::size_t line_start = offset == 0 ? std::string_view::npos : text.rfind('\n', offset - 1);
  const std::size_t column = line_start == std::string_view::npos ? offset + 1 : offset - line_start;
  return "line " + std::to_string(line_of(text, offset)) + ", column " + std::to_string(column);
}

// nlohmann's parse errors start "[json.exception.parse_error.101] parse error at line 3, column 4: ";
// the line and column are named our own way, the rest is kept. Its other
// failures are named in our words: their text is written for programmers.
std::string parse_failure(std::string_view text, std::size_t position, std::string_view token,
                          const nlohmann::json::exception& error) {
  if (error.id == 406) {
    // A number beyond a double's range; the position is just after it.
    const std::size_t start = position >= token.size() ? position - token.size() : 0;
    return "a number on " + position_text(text, start) + " is too large: " + quoted_excerpt(token);
  }
  std::string what = error.what();
  const std::size_t column = what.find("column ");
  const std::size_t reason = column == std::string::npos ? std::string::npos : what.find(": ", column);
  const std::size_t bracket = what.find("] ");
  if (reason != std::string::npos) {
    what = what.substr(reason + 2);
  } else if (what.starts_with("[json.exception.") && bracket != std::string::npos) {
    what = what.substr(bracket + 2);
  }
  return "malformed JSON on " + position_text(text, position == 0 ? 0 : position - 1) + ": " + what;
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
    Result<std::string> normal = normalize_time(found->get_ref<const std::string&>());
    if (!normal) return fail(std::string("\"") + key + "\" " + normal.error().message);
    return std::optional<std::string>(std::move(*normal));
  }

  Result<std::vector<std::string>> names(Json& object, const char* key, NameKind kind) const {
    const auto found = object.find(key);
    std::vector<std::string> names;
    if (found == object.end() || found->is_null()) return names;
    if (!found->is_array()) return fail(std::string("\"") + key + "\" must be a list of names");
    for (Json& name : *found) {
      Result<std::string> read = this->name(name, key, kind);
      if (!read) return read.error();
      names.push_back(std::move(*read));
    }
    return names;
  }

  Result<std::string> name(Json& value, const char* key, NameKind kind) const {
    if (!value.is_string()) return fail(std::string("\"") + key + "\" must be a list of names");
    if (Status checked = check_name(kind, value.get_ref<const std::string&>()); !checked) {
      return fail(checked.error().message);
    }
    return std::move(value.get_ref<std::string&>());
  }

  Error fail(const std::string& what) const { return Error{where_ + ": " + what}; }

 private:
  std::string where_;
};

Result<std::vector<PortableVersion>> read_versions(Json& json, const Reader& named);

Result<PortablePrompt> read_prompt(Json& json, std::size_t number) {
  Reader reader("prompt " + std::to_string(number));
  if (!json.is_object()) return reader.fail("is not an object");
  Result<std::string> title = reader.text(json, "title", false);
  if (!title) return title.error();
  Reader named("prompt " + std::to_string(number) + " (" + quoted_excerpt(*title) + ")");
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
    if (Status checked = check_name(NameKind::collection, collection->get_ref<const std::string&>()); !checked) {
      return named.fail(checked.error().message);
    }
    prompt.collection = std::move(collection->get_ref<std::string&>());
  }
  Result<std::vector<std::string>> tags = named.names(json, "tags", NameKind::tag);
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
  Result<std::vector<PortableVersion>> versions = read_versions(json, named);
  if (!versions) return versions.error();
  prompt.versions = std::move(*versions);
  return prompt;
}

// A prompt's earlier versions: each a number, a title and body within the
// limits, its times, and what replaced it.
Result<std::vector<PortableVersion>> read_versions(Json& json, const Reader& named) {
  std::vector<PortableVersion> versions;
  const auto found = json.find("versions");
  if (found == json.end() || found->is_null()) return versions;
  if (!found->is_array()) return named.fail("\"versions\" must be a list");
  for (Json& entry : *found) {
    const std::string which = "version " + std::to_string(versions.size() + 1);
    if (!entry.is_object()) return named.fail(which + " is not an object");
    const auto number = entry.find("number");
    if (number == entry.end() || !number->is_number_integer() || number->get<std::int64_t>() < 1) {
      return named.fail(which + ": \"number\" must be a whole number from 1");
    }
    PortableVersion version;
    version.number = number->get<std::int64_t>();
    for (auto [key, field] : {std::pair{"title", &version.title}, std::pair{"body", &version.body}}) {
      Result<std::string> text = named.text(entry, key, true);
      if (!text) return named.fail(which + ": " + text.error().message);
      *field = std::move(*text);
    }
    if (Status sizes = check_prompt_sizes(version.title, version.body); !sizes) {
      return named.fail(which + ": " + sizes.error().message);
    }
    Result<std::optional<std::string>> saved = named.time(entry, "saved_at");
    if (!saved) return saved.error();
    if (!*saved) return named.fail(which + " has no \"saved_at\"");
    version.saved_at = std::move(**saved);
    Result<std::optional<std::string>> replaced = named.time(entry, "replaced_at");
    if (!replaced) return replaced.error();
    version.replaced_at = *replaced ? std::move(**replaced) : version.saved_at;
    const auto cause = entry.find("cause");
    version.cause = "import";
    if (cause != entry.end() && !cause->is_null()) {
      if (!cause->is_string() || !version_cause_from(cause->get_ref<const std::string&>())) {
        return named.fail(which + ": \"cause\" must be \"typing\", \"restore\", \"import\" or \"sync\"");
      }
      version.cause = cause->get<std::string>();
    }
    const auto mark = entry.find("mark");
    if (mark != entry.end() && !mark->is_null()) {
      if (!mark->is_string()) return named.fail(which + ": \"mark\" must be text or null");
      if (mark->get_ref<const std::string&>().size() > kMaxMarkBytes) {
        return named.fail(which + ": \"mark\" is longer than " + std::to_string(kMaxMarkBytes) + " bytes");
      }
      version.mark = mark->get<std::string>();
    }
    versions.push_back(std::move(version));
  }
  return versions;
}

Result<PortableCollection> read_collection(Json& json, std::size_t number) {
  Reader reader("collection " + std::to_string(number));
  if (!json.is_object()) return reader.fail("is not an object");
  Result<std::string> name = reader.text(json, "name", true);
  if (!name) return name.error();
  if (Status checked = check_name(NameKind::collection, *name); !checked) return reader.fail(checked.error().message);
  Result<std::optional<std::string>> created = reader.time(json, "created_at");
  if (!created) return created.error();
  return PortableCollection{std::move(*name), std::move(*created)};
}

// The members of the document that are read; any other is passed over.
enum class Member { format, version, collections, tags, prompts, other };

Member member_of(std::string_view key) {
  if (key == "format") return Member::format;
  if (key == "version") return Member::version;
  if (key == "collections") return Member::collections;
  if (key == "tags") return Member::tags;
  if (key == "prompts") return Member::prompts;
  return Member::other;
}

// Whether an entry of the list has a field of that name; others are not kept.
bool is_field(Member list, std::string_view key) {
  static constexpr std::string_view kPromptFields[] = {"title", "body",       "created_at", "updated_at", "last_copied_at",
                                                       "collection", "tags", "trashed", "trashed_at", "versions"};
  static constexpr std::string_view kCollectionFields[] = {"name", "created_at"};
  if (list == Member::prompts) return std::ranges::find(kPromptFields, key) != std::end(kPromptFields);
  if (list == Member::collections) return std::ranges::find(kCollectionFields, key) != std::end(kCollectionFields);
  return false;
}

// Reads the document as the parser walks it. Each entry of the "prompts",
// "collections" and "tags" lists is built as a small JSON value and becomes a
// record as soon as it ends, so only one entry's tree is held at a time: a
// tree of the whole document takes about twenty times the file.
class DocumentReader final : public nlohmann::json_sax<Json> {
 public:
  explicit DocumentReader(std::string_view text) : text_(text) {}

  bool null() override { return value(Json()); }
  bool boolean(bool flag) override { return value(Json(flag)); }
  bool number_integer(number_integer_t number) override { return value(Json(number)); }
  bool number_unsigned(number_unsigned_t number) override { return value(Json(number)); }
  bool number_float(number_float_t number, const string_t& /*text*/) override { return value(Json(number)); }
  // Copied, not taken: the parser's buffer grew by doubling and keeps its
  // room for the next string, while a copy holds just the text.
  bool string(string_t& text) override { return value(Json(text)); }
  bool binary(binary_t& bytes) override { return value(Json::binary(std::move(bytes))); }
  bool start_object(std::size_t /*elements*/) override { return open(Json::object()); }
  bool start_array(std::size_t /*elements*/) override { return open(Json::array()); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& key) override {
    if (frames_.back() == Frame::root) {
      member_ = member_of(key);
      if (member_ != Member::other && !seen_.insert(member_).second && !duplicate_) duplicate_ = key;
    } else if (frames_.back() == Frame::built) {
      pending_key_ = key;
      // Only an entry's own fields are kept, and within them one level of list.
      pending_kept_ = building_.size() > 1 || is_field(list_, key);
      if (building_.size() == 1) field_ = key;
    }
    return true;
  }

  bool parse_error(std::size_t position, const std::string& token, const nlohmann::json::exception& error) override {
    failure_ = parse_failure(text_, position, token, error);
    return false;
  }

  // What the document holds, once the parser has walked all of it.
  Result<PortableLibrary> library() && {
    if (failure_) return Error{*failure_};
    if (!root_is_object_ || !format_.is_string() || format_ != kDocumentFormat) {
      return Error{"not a Corvella library export: it has no \"format\": \"" + std::string(kDocumentFormat) + "\""};
    }
    if (!version_.is_number_integer()) return Error{"the export has no whole-number \"version\""};
    if (version_ > kDocumentVersion || version_ < 1) {
      return Error{"the export is version " + version_.dump() + ", which this version of Corvella cannot read (it reads " +
                   std::to_string(kDocumentVersion) + "); import it with a newer Corvella"};
    }
    if (duplicate_) return Error{"the export names \"" + *duplicate_ + "\" twice"};
    if (collections_ == List::other) return Error{"\"collections\" must be a list"};
    if (tags_ == List::other) return Error{"the document: \"tags\" must be a list of names"};
    if (prompts_ != List::array) return Error{"the export has no \"prompts\" list"};
    if (entry_failure_) return *entry_failure_;
    return std::move(library_);
  }

 private:
  // What each open object or array is.
  enum class Frame : unsigned char {
    root,     // the document
    list,     // the "prompts", "collections" or "tags" list
    built,    // inside an entry of a list
    skipped,  // anything else: walked, not kept
  };
  // How the document gives one of the lists.
  enum class List : unsigned char { absent, null, array, other };

  List& list_of(Member member) {
    return member == Member::collections ? collections_ : member == Member::tags ? tags_ : prompts_;
  }

  bool value(Json scalar) {
    if (frames_.empty()) return true;  // the document is a scalar: not an export
    switch (frames_.back()) {
      case Frame::root:
        if (member_ == Member::format) format_ = std::move(scalar);
        if (member_ == Member::version) version_ = std::move(scalar);
        if (member_ == Member::collections || member_ == Member::tags || member_ == Member::prompts) {
          list_of(member_) = scalar.is_null() ? List::null : List::other;
        }
        return true;
      case Frame::list:
        take(std::move(scalar));
        return true;
      case Frame::built:
        if (keeps_value()) insert(std::move(scalar));
        return true;
      case Frame::skipped:
        return true;
    }
    return true;
  }

  bool open(Json container) {
    if (frames_.empty()) {
      root_is_object_ = container.is_object();
      frames_.push_back(root_is_object_ ? Frame::root : Frame::skipped);
      return true;
    }
    switch (frames_.back()) {
      case Frame::root:
        if (member_ == Member::format) format_ = container;
        if (member_ == Member::version) version_ = container;
        if (member_ == Member::collections || member_ == Member::tags || member_ == Member::prompts) {
          const bool is_list = container.is_array();
          list_of(member_) = is_list ? List::array : List::other;
          if (is_list) {
            list_ = member_;
            frames_.push_back(Frame::list);
            return true;
          }
        }
        frames_.push_back(Frame::skipped);
        return true;
      case Frame::list:
        entry_ = std::move(container);
        building_.assign(1, &entry_);
        frames_.push_back(Frame::built);
        return true;
      case Frame::built:
        if (!keeps_value()) {
          frames_.push_back(Frame::skipped);
          return true;
        }
        // Deeper than a field's list (a version's fields excepted), kept
        // empty: its kind is still refused by name.
        if (building_.size() > 2 || (building_.size() == 2 && field_ != "versions")) {
          insert(std::move(container));
          frames_.push_back(Frame::skipped);
          return true;
        }
        building_.push_back(&insert(std::move(container)));
        frames_.push_back(Frame::built);
        return true;
      case Frame::skipped:
        frames_.push_back(Frame::skipped);
        return true;
    }
    return true;
  }

  bool close() {
    const Frame closed = frames_.back();
    frames_.pop_back();
    if (closed != Frame::built) return true;
    building_.pop_back();
    if (building_.empty()) take(std::move(entry_));
    return true;
  }

  // Whether the value that starts now, inside the entry, is kept.
  bool keeps_value() const { return !building_.back()->is_object() || pending_kept_; }

  Json& insert(Json value) {
    Json& parent = *building_.back();
    if (parent.is_object()) return parent[pending_key_] = std::move(value);
    parent.push_back(std::move(value));
    return parent.back();
  }

  // One whole entry of a list. After the first bad one nothing more is kept,
  // but the walk goes on: malformed JSON later on is named first.
  void take(Json entry) {
    if (entry_failure_) return;
    const auto fail = [this](const Error& error) { entry_failure_ = error; };
    switch (list_) {
      case Member::prompts:
        if (Result<PortablePrompt> prompt = read_prompt(entry, ++prompts_read_); prompt) {
          library_.prompts.push_back(std::move(*prompt));
        } else {
          fail(prompt.error());
        }
        return;
      case Member::collections:
        if (Result<PortableCollection> collection = read_collection(entry, ++collections_read_); collection) {
          library_.collections.push_back(std::move(*collection));
        } else {
          fail(collection.error());
        }
        return;
      case Member::tags:
        if (Result<std::string> name = Reader("the document").name(entry, "tags", NameKind::tag); name) {
          library_.tags.push_back(std::move(*name));
        } else {
          fail(name.error());
        }
        return;
      default:
        return;
    }
  }

  std::string_view text_;
  std::vector<Frame> frames_;
  bool root_is_object_ = false;
  Member member_ = Member::other;  // the key of the root member being read
  std::set<Member> seen_;
  std::optional<std::string> duplicate_;
  Json format_;
  Json version_;
  List collections_ = List::absent;
  List tags_ = List::absent;
  List prompts_ = List::absent;
  Member list_ = Member::other;  // the list whose entries are being read
  Json entry_;                   // the entry being built
  std::vector<Json*> building_;  // its open objects and arrays, innermost last
  std::string pending_key_;      // the key of the next value in an entry's object
  std::string field_;            // the entry's field being read
  bool pending_kept_ = true;     // whether that value is kept (an unknown field is not)
  std::size_t prompts_read_ = 0;
  std::size_t collections_read_ = 0;
  std::optional<Error> entry_failure_;
  std::optional<std::string> failure_;
  PortableLibrary library_;
};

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
    if (!prompt.versions.empty()) {
      out += ",\n      \"versions\": [";
      for (std::size_t v = 0; v < prompt.versions.size(); ++v) {
        const PortableVersion& version = prompt.versions[v];
        out += v == 0 ? "\n        {\"number\": " : ",\n        {\"number\": ";
        out += std::to_string(version.number);
        out += ", \"title\": ";
        append_json_string(out, version.title);
        out += ", \"body\": ";
        append_json_string(out, version.body);
        out += ", \"saved_at\": ";
        append_json_string(out, version.saved_at);
        out += ", \"replaced_at\": ";
        append_json_string(out, version.replaced_at);
        out += ", \"cause\": ";
        append_json_string(out, version.cause);
        out += ", \"mark\": ";
        append_json_text(out, version.mark);
        out += '}';
      }
      out += "\n      ]";
    }
    out += "\n    }";
  }
  out += library.prompts.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return out;
}

Result<PortableLibrary> read_json_document(std::string_view text) {
  DocumentReader reader(text);
  // Every failure of the parser reaches the reader; a throw would be a fault of ours.
  (void)Json::sax_parse(text.begin(), text.end(), &reader);
  return std::move(reader).library();
}

}  // namespace corvella::store::portable
