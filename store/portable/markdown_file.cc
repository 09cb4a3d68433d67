/*
 * Turns one prompt into Markdown text with YAML front matter between fence lines, and back.
 * read_markdown finds the fences itself, hands the text between them to read_front_matter and
 * keeps the rest unchanged as the body. The front matter is read key by key through small helpers
 * that return either a value, nothing, or an error naming the line in the whole file. A prompt's
 * versions are not written.
 */
#include "store/portable/markdown_file.h"

#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/yaml.h>

#include "store/limits.h"
#include "store/portable/timestamps.h"
#include "store/portable/utf8.h"

namespace corvella::store::portable {
namespace {

constexpr std::string_view kFence = "---";

// The end of the line starting at `at` and the start of the next one.
struct Line {
  std::string_view text;  // without its line break
  // Equals the text's size when no line follows.
  std::size_t next = 0;
};

// Accepts both kinds of line break: for "a\r\nb" at 0 the feed is at 2, the text is "a" and next
// is 3; at 3 there is no feed, so the text is "b" and next is 4, the size.
Line line_at(std::string_view text, std::size_t at) {
  const std::size_t feed = text.find('\n', at);
  std::string_view line = text.substr(at, feed == std::string_view::npos ? std::string_view::npos : feed - at);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return {line, feed == std::string_view::npos ? text.size() : feed + 1};
}

// A front matter line of the file: the YAML's own line (from 0) after the opening fence.
int file_line(const YAML::Mark& mark) { return mark.line + 2; }

Error at_line(int line, const std::string& what) { return Error{"line " + std::to_string(line) + ": " + what}; }

// A missing key and a null value, such as a bare "title:", both give an empty optional, while ""
// is a value. Scalars are taken as their text, so 2024 or yes needs no quotes. The kind completes
// the error message.
Result<std::optional<std::string>> text_field(const YAML::Node& map, const char* key, std::string_view kind) {
  const YAML::Node node = map[key];
  if (!node || node.IsNull()) return std::optional<std::string>();
  if (!node.IsScalar()) return at_line(file_line(node.Mark()), std::string("\"") + key + "\" must be " + std::string(kind));
  return std::optional<std::string>(node.Scalar());
}

Result<std::optional<std::string>> time_field(const YAML::Node& map, const char* key) {
  Result<std::optional<std::string>> text = text_field(map, key, "a time such as 2024-05-01 12:00:00");
  // Passes on an error or an absent time as it is; only real text reaches normalize_time.
  if (!text || !*text) return text;
  Result<std::string> normal = normalize_time(**text);
  if (!normal) return at_line(file_line(map[key].Mark()), std::string("\"") + key + "\" " + normal.error().message);
  return std::optional<std::string>(std::move(*normal));
}

Result<std::optional<std::string>> collection_field(const YAML::Node& map) {
  Result<std::optional<std::string>> name = text_field(map, "collection", "a collection's name");
  if (!name || !*name) return name;
  if (Status checked = check_name(NameKind::collection, **name); !checked) {
    return at_line(file_line(map["collection"].Mark()), checked.error().message);
  }
  return name;
}

// Expects a scalar node; tags_field checks that before each call.
Result<std::string> tag_name(const YAML::Node& tag) {
  if (Status checked = check_name(NameKind::tag, tag.Scalar()); !checked) {
    return at_line(file_line(tag.Mark()), checked.error().message);
  }
  return tag.Scalar();
}

// Takes a list or one bare name: "tags: draft" gives one tag. "tags: a, b" is a single YAML
// scalar, so it is checked as the one name "a, b" and not split. Repeated names are kept.
Result<std::vector<std::string>> tags_field(const YAML::Node& map) {
  const YAML::Node node = map["tags"];
  std::vector<std::string> tags;
  if (!node || node.IsNull()) return tags;
  if (node.IsScalar()) {
    Result<std::string> name = tag_name(node);
    if (!name) return name.error();
    tags.push_back(std::move(*name));
    return tags;
  }
  if (!node.IsSequence()) return at_line(file_line(node.Mark()), "\"tags\" must be a list of names");
  for (const YAML::Node& tag : node) {
    // An empty list item is null, not a scalar, so it is refused here too.
    if (!tag.IsScalar()) return at_line(file_line(tag.Mark()), "\"tags\" must be a list of names");
    Result<std::string> name = tag_name(tag);
    if (!name) return name.error();
    tags.push_back(std::move(*name));
  }
  return tags;
}

// Fills in everything but the body, which the caller adds. Keys it does not look up are ignored.
Result<PortablePrompt> read_front_matter(std::string_view yaml, std::string_view fallback_title) {
  // YAML text cannot hold one, and yaml-cpp reads it as another character.
  if (const std::size_t nul = yaml.find('\0'); nul != std::string_view::npos) {
    // One is added for the opening fence, which is not part of the yaml text.
    return at_line(line_of(yaml, nul) + 1, "the front matter holds a NUL byte, which YAML text cannot hold (write \\0 "
                                           "inside double quotes for one)");
  }
  YAML::Node map;
  // yaml-cpp reports bad input by throwing, while callers here expect a Result. DeepRecursion
  // derives from Exception, so its handler has to stay first.
  try {
    map = YAML::Load(std::string(yaml));
  } catch (const YAML::DeepRecursion& error) {
    // Its mark is where the outermost node starts, not where it goes too deep.
    return Error{"the front matter nests too deep: lists or maps more than " + std::to_string(error.depth() - 1) +
                 " levels inside each other"};
  } catch (const YAML::Exception& error) {
    return at_line(file_line(error.mark), "the front matter is not valid YAML: " + error.msg);
  }
  PortablePrompt prompt;
  prompt.title = std::string(fallback_title);
  // Two fences with nothing between them load as null: a valid prompt with just the fallback
  // title.
  if (!map || map.IsNull()) return prompt;
  if (!map.IsMap()) return at_line(file_line(map.Mark()), "the front matter must be \"key: value\" lines");

  Result<std::optional<std::string>> title = text_field(map, "title", "text");
  if (!title) return title.error();
  // A missing or null title keeps the fallback; an empty quoted one replaces it.
  if (*title) prompt.title = std::move(**title);
  Result<std::optional<std::string>> collection = collection_field(map);
  if (!collection) return collection.error();
  prompt.collection = std::move(*collection);
  Result<std::vector<std::string>> tags = tags_field(map);
  if (!tags) return tags.error();
  prompt.tags = std::move(*tags);
  // Each key is paired with the field it fills; an absent key leaves that field empty, and the
  // first bad time ends the read.
  for (auto [key, field] : {std::pair{"created", &prompt.created_at}, std::pair{"updated", &prompt.updated_at},
                            std::pair{"last_copied", &prompt.last_copied_at}, std::pair{"trashed", &prompt.trashed_at}}) {
    Result<std::optional<std::string>> when = time_field(map, key);
    if (!when) return when.error();
    *field = std::move(*when);
  }
  return prompt;
}

// Writes no key for an absent time, which time_field reads back as absent.
void write_time(YAML::Emitter& out, const char* key, const std::optional<std::string>& when) {
  if (when) out << YAML::Key << key << YAML::Value << *when;
}

}  // namespace

// Double quotes also escape line breaks, so a title that contains a "---" line cannot close the
// front matter early.
std::string write_markdown(const PortablePrompt& prompt) {
  YAML::Emitter out;
  out << YAML::BeginMap;
  // Quoted, so that a title such as "yes", "null" or "- x" reads back as the same text.
  out << YAML::Key << "title" << YAML::Value << YAML::DoubleQuoted << prompt.title;
  out << YAML::Key << "tags" << YAML::Value << YAML::Flow << YAML::BeginSeq;
  // The quoting applies to the next value only, so it is repeated for each tag; it keeps a name
  // with a comma or bracket in one piece.
  for (const std::string& tag : prompt.tags) out << YAML::DoubleQuoted << tag;
  out << YAML::EndSeq;
  if (prompt.collection) out << YAML::Key << "collection" << YAML::Value << YAML::DoubleQuoted << *prompt.collection;
  write_time(out, "created", prompt.created_at);
  write_time(out, "updated", prompt.updated_at);
  write_time(out, "last_copied", prompt.last_copied_at);
  write_time(out, "trashed", prompt.trashed_at);
  out << YAML::EndMap;

  std::string file;
  // The fences and line breaks take 9 bytes (4 + 1 + 4), so 16 spare bytes cover them without a
  // second allocation.
  file.reserve(prompt.body.size() + out.size() + 16);
  file += kFence;
  file += '\n';
  file.append(out.c_str(), out.size());
  // The emitter does not end its text with a line break; without this one the closing fence would
  // join the last YAML line.
  file += '\n';
  file += kFence;
  file += '\n';
  // Added with no blank line before it or line break after it, because the reader takes every byte
  // after the closing fence as body.
  file += prompt.body;
  return file;
}

Result<PortablePrompt> read_markdown(std::string_view text, std::string_view fallback_title) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  // Must come before the fence test: with the mark in front, the first line would not equal "---".
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());

  PortablePrompt prompt;
  const Line first = line_at(text, 0);
  // A text of just "---" with no line break is a body, whereas "---\n" opens front matter and then
  // fails as never closed. Empty text gives an empty body.
  if (first.text != kFence || (first.next == text.size() && !text.ends_with('\n'))) {
    prompt.title = std::string(fallback_title);
    prompt.body = std::string(text);
  } else {
    std::size_t at = first.next;
    std::optional<Line> closing;
    std::size_t closing_start = 0;
    while (at < text.size()) {
      const Line line = line_at(text, at);
      // The whole line must match, so an indented fence or one with trailing spaces does not
      // close. The first match ends the search, which leaves later "---" lines to the body.
      if (line.text == kFence || line.text == "...") {
        closing = line;
        closing_start = at;
        break;
      }
      at = line.next;
    }
    if (!closing) return at_line(1, "the front matter that starts here is never closed by a \"---\" line");
    // For "---\ntitle: A\n---\nHi", first.next is 4 and closing_start is 13, so 9 characters of
    // YAML are read; closing->next is 17, where the body "Hi" starts.
    Result<PortablePrompt> read = read_front_matter(text.substr(first.next, closing_start - first.next), fallback_title);
    if (!read) return read.error();
    prompt = std::move(*read);
    prompt.body = std::string(text.substr(closing->next));
  }
  // Covers both branches, so a fallback title is held to the same limits as a written one.
  if (Status sizes = check_prompt_sizes(prompt.title, prompt.body); !sizes) return sizes.error();
  return prompt;
}

}  // namespace corvella::store::portable
