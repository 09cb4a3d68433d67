#include "shell/bridge/bridge_message.h"

#include <string>
#include <vector>

namespace corvella {

namespace {

// What one pass over the text finds.
struct Scan {
  std::size_t depth = 0;                    // deepest nesting of objects and arrays
  std::optional<TextSpan> id;               // number token of the last top-level "id"
  std::vector<std::size_t> lone_surrogates;  // offsets of "\uXXXX" escapes without a partner
};

std::optional<unsigned> hex4(std::string_view text, std::size_t at) {
  if (at + 4 > text.size()) return std::nullopt;
  unsigned value = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const char c = text[i];
    value <<= 4;
    if (c >= '0' && c <= '9') {
      value |= static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      value |= static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      value |= static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
  }
  return value;
}

bool is_high_surrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
bool is_number_char(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Skips the string that opens at `at` (a quote); answers the offset after its
// closing quote, or the end of the text. Notes lone surrogate escapes.
std::size_t skip_string(std::string_view text, std::size_t at, Scan& scan, bool& escaped) {
  std::size_t i = at + 1;
  while (i < text.size() && text[i] != '"') {
    if (text[i] != '\\') {
      ++i;
      continue;
    }
    escaped = true;
    if (i + 1 < text.size() && text[i + 1] == 'u') {
      if (auto unit = hex4(text, i + 2)) {
        if (is_high_surrogate(*unit) && i + 7 < text.size() && text[i + 6] == '\\' && text[i + 7] == 'u') {
          if (auto next = hex4(text, i + 8); next && is_low_surrogate(*next)) {
            i += 12;
            continue;
          }
        }
        if (is_high_surrogate(*unit) || is_low_surrogate(*unit)) scan.lone_surrogates.push_back(i);
        i += 6;
        continue;
      }
    }
    i += 2;
  }
  return i < text.size() ? i + 1 : i;
}

// One pass, constant stack: depth, the top-level id and lone surrogates.
Scan scan_text(std::string_view text) {
  Scan scan;
  std::size_t depth = 0;
  bool top_object = false;     // the outermost value is an object
  bool expecting_key = false;  // at depth 1 of that object, a key comes next
  bool key_is_id = false;      // the last key read at depth 1 was "id"
  bool expecting_value = false;
  bool value_is_id = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    const bool at_top = depth == 1 && top_object;
    if (c == '"') {
      bool escaped = false;
      const std::size_t end = skip_string(text, i, scan, escaped);
      if (at_top && expecting_key) {
        // A key spelled with escapes is not recognised; the parser still reads it.
        key_is_id = !escaped && text.substr(i, end - i) == "\"id\"";
        expecting_key = false;
      } else if (at_top && expecting_value) {
        if (value_is_id) scan.id.reset();
        expecting_value = false;
      }
      i = end;
      continue;
    }
    if (at_top && expecting_value && (c == '-' || (c >= '0' && c <= '9'))) {
      const std::size_t start = i;
      while (i < text.size() && is_number_char(text[i])) ++i;
      if (value_is_id) scan.id = TextSpan{start, i - start};
      expecting_value = false;
      continue;
    }
    switch (c) {
      case '{':
      case '[':
        if (at_top && expecting_value) {
          if (value_is_id) scan.id.reset();
          expecting_value = false;
        }
        if (depth == 0) {
          top_object = c == '{';
          expecting_key = top_object;
        }
        ++depth;
        if (depth > scan.depth) scan.depth = depth;
        break;
      case '}':
      case ']':
        if (depth > 0) --depth;
        break;
      case ',':
        if (at_top) {
          expecting_key = true;
          expecting_value = false;
        }
        break;
      case ':':
        if (at_top) {
          expecting_value = true;
          value_is_id = key_is_id;
          key_is_id = false;
        }
        break;
      default:
        if (at_top && expecting_value && !is_space(c)) {
          if (value_is_id) scan.id.reset();  // true, false, null or junk
          expecting_value = false;
        }
    }
    ++i;
  }
  return scan;
}

std::optional<nlohmann::json> integer_id(const nlohmann::json& value) {
  if (value.is_number_integer() || value.is_number_unsigned()) return value;
  return std::nullopt;
}

std::string mebibytes(std::size_t bytes) { return std::to_string(bytes / (1024 * 1024)) + " MiB"; }

}  // namespace

std::optional<TextSpan> find_message_id(std::string_view text) { return scan_text(text).id; }

BridgeMessage read_bridge_message(std::string_view text, const MessageLimits& limits) {
  const Scan scan = scan_text(text);
  BridgeMessage message{std::nullopt, Error{""}};
  if (scan.id) {
    const auto token = nlohmann::json::parse(text.substr(scan.id->offset, scan.id->length), nullptr, false);
    message.id = integer_id(token);
  }
  if (text.size() > limits.max_bytes) {
    message.parsed = Error{"the bridge message is " + std::to_string(text.size()) +
                           " bytes long, more than the limit of " + mebibytes(limits.max_bytes)};
    return message;
  }
  if (scan.depth > limits.max_depth) {
    message.parsed = Error{"the bridge message nests " + std::to_string(scan.depth) +
                           " levels deep, more than the limit of " + std::to_string(limits.max_depth)};
    return message;
  }
  std::string repaired;
  if (!scan.lone_surrogates.empty()) {
    // Same length as the escape it replaces, so offsets stay valid.
    repaired.assign(text);
    for (const std::size_t at : scan.lone_surrogates) repaired.replace(at, 6, "\\ufffd");
    text = repaired;
  }
  try {
    nlohmann::json parsed = nlohmann::json::parse(text);
    message.id.reset();
    if (parsed.is_object()) {
      if (auto found = parsed.find("id"); found != parsed.end()) message.id = integer_id(*found);
    }
    message.parsed = std::move(parsed);
  } catch (const nlohmann::json::exception& error) {
    message.parsed = Error{std::string("the bridge message is not valid JSON: ") + error.what()};
  }
  return message;
}

}  // namespace corvella
