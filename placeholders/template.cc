#include "placeholders/template.h"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace corvella::placeholders {

namespace {

constexpr std::string_view kOpen = "{{";
constexpr std::string_view kClose = "}}";
constexpr std::string_view kEscapedOpen = "{{{{";

constexpr std::string_view kIsoDate = "%Y-%m-%d";
constexpr std::string_view kIsoTime = "%H:%M:%S";
constexpr std::string_view kIsoDateTime = "%Y-%m-%dT%H:%M:%S";
// A format longer than this, or output past the cap, is left as typed or cut:
// strftime has no way to ask for the length it needs.
constexpr std::size_t kMaxFormat = 256;
constexpr std::size_t kMaxFormatted = 4096;

// Letters: ASCII ones and every byte of a character beyond ASCII.
bool letter_byte(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80; }

bool name_byte(unsigned char c) { return letter_byte(c) || (c >= '0' && c <= '9') || c == '_' || c == '-'; }

// A letter, then letters, digits, "_" and "-": what template languages put
// around their names ("{{ x }}", "{{.X}}", "{{#x}}") never reads as a name.
bool is_name(std::string_view name) {
  if (name.empty() || !letter_byte(static_cast<unsigned char>(name.front()))) return false;
  return std::all_of(name.begin(), name.end(), [](char c) { return name_byte(static_cast<unsigned char>(c)); });
}

// Where the "}}" that ends a placeholder opened just before `inside` sits,
// or npos when a line break or another "{{" comes first (or nothing does).
// It stops at the first of those, so each opening looks only as far as the
// next one and a whole body is read in linear time.
std::size_t closing_braces(std::string_view body, std::size_t inside) {
  for (std::size_t at = inside;;) {
    at = body.find_first_of("{}\n", at);
    if (at == std::string_view::npos || body[at] == '\n') return std::string_view::npos;
    if (at + 1 < body.size() && body[at + 1] == body[at]) return body[at] == '}' ? at : std::string_view::npos;
    ++at;
  }
}

// The placeholder between the braces, or nothing when it is not one.
std::optional<Placeholder> read_placeholder(std::string_view inside) {
  const std::size_t colon = inside.find(':');
  const std::string_view name = inside.substr(0, colon);
  const bool has_argument = colon != std::string_view::npos;
  const std::string_view argument = has_argument ? inside.substr(colon + 1) : std::string_view{};
  if (!is_name(name)) return std::nullopt;
  const struct {
    std::string_view name;
    Kind kind;
    bool takes_argument;
  } builtins[] = {{"clipboard", Kind::clipboard, false}, {"date", Kind::date, true}, {"time", Kind::time, true},
                  {"datetime", Kind::datetime, true},    {"cursor", Kind::cursor, false}};
  for (const auto& builtin : builtins) {
    if (name != builtin.name) continue;
    if (has_argument && !builtin.takes_argument) return std::nullopt;
    if (argument.size() > kMaxFormat) return std::nullopt;
    return Placeholder{builtin.kind, "", std::string(argument)};
  }
  return Placeholder{Kind::field, std::string(name), std::string(argument)};
}

void append_literal(std::vector<Piece>& pieces, std::string_view text) {
  if (text.empty()) return;
  if (!pieces.empty() && !pieces.back().placeholder) {
    pieces.back().literal += text;
  } else {
    pieces.push_back({std::string(text), std::nullopt});
  }
}

std::string format_time(const std::tm& time, std::string_view format, std::string_view fallback) {
  const std::string pattern(format.empty() ? fallback : format);
  std::string out(64, '\0');
  while (true) {
    const std::size_t written = std::strftime(out.data(), out.size(), pattern.c_str(), &time);
    // Zero is either an empty result or too small a buffer; past the cap it is taken as empty.
    if (written > 0) {
      out.resize(written);
      return out;
    }
    if (out.size() >= kMaxFormatted) return {};
    out.resize(out.size() * 4);
  }
}

// The length of the UTF-8 character at `at`; an invalid sequence is one byte.
std::size_t character_length(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                   : lead >= 0xF0 && lead <= 0xF4   ? 4
                                                                     : 1;
  if (at + length > text.size()) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

// "4 MiB (4194304 bytes)", as the store names its limits.
std::string limit_text(std::size_t bytes) {
  const std::string exact = std::to_string(bytes) + " bytes";
  if (bytes > 0 && bytes % (std::size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB (" + exact + ")";
  if (bytes > 0 && bytes % (std::size_t{1} << 10) == 0) return std::to_string(bytes >> 10) + " KiB (" + exact + ")";
  return exact;
}

Error too_long(const Template& parsed, const Context& context) {
  std::string message =
      "the filled text would be longer than " + limit_text(context.max_text_bytes) + ", the limit of a prompt's body";
  // The usual cause, and the one the user can change.
  if (const std::size_t uses = parsed.clipboard_uses(); uses > 0 && !context.clipboard.empty()) {
    message += " (the clipboard holds " + std::to_string(context.clipboard.size()) + " bytes and the body uses {{clipboard}} " +
               std::to_string(uses) + (uses == 1 ? " time)" : " times)");
  }
  return Error{message};
}

}  // namespace

std::size_t count_characters(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++count) {
    // A pasted CR LF is one line break: text fields step over it with one Left press.
    at += text.substr(at, 2) == "\r\n" ? 2 : character_length(text, at);
  }
  return count;
}

Template parse(std::string_view body) {
  Template parsed;
  std::size_t taken = 0;  // body before this is in parsed.pieces
  std::size_t at = 0;     // where the next "{{" is looked for
  while (true) {
    const std::size_t open = body.find(kOpen, at);
    if (open == std::string_view::npos) break;
    if (body.substr(open, kEscapedOpen.size()) == kEscapedOpen) {
      append_literal(parsed.pieces, body.substr(taken, open + kOpen.size() - taken));
      taken = at = open + kEscapedOpen.size();
      continue;
    }
    const std::size_t inside = open + kOpen.size();
    const std::size_t close = closing_braces(body, inside);
    std::optional<Placeholder> placeholder;
    if (close != std::string_view::npos) placeholder = read_placeholder(body.substr(inside, close - inside));
    if (!placeholder) {
      // Left as typed; what follows the braces may still hold a placeholder.
      at = inside;
      continue;
    }
    append_literal(parsed.pieces, body.substr(taken, open - taken));
    parsed.pieces.push_back({"", std::move(placeholder)});
    taken = at = close + kClose.size();
  }
  append_literal(parsed.pieces, body.substr(taken));
  return parsed;
}

bool Template::has_placeholders() const {
  return std::any_of(pieces.begin(), pieces.end(), [](const Piece& piece) { return piece.placeholder.has_value(); });
}

std::vector<Field> Template::fields() const {
  std::vector<Field> fields;
  // Names point into this template's pieces, which outlive the loop.
  std::unordered_map<std::string_view, std::size_t> index;
  for (const Piece& piece : pieces) {
    if (!piece.placeholder || piece.placeholder->kind != Kind::field) continue;
    const Placeholder& p = *piece.placeholder;
    auto [known, added] = index.try_emplace(p.name, fields.size());
    if (added) {
      fields.push_back({p.name, p.argument});
    } else if (fields[known->second].default_value.empty()) {
      fields[known->second].default_value = p.argument;
    }
  }
  return fields;
}

std::size_t Template::clipboard_uses() const {
  return static_cast<std::size_t>(std::count_if(pieces.begin(), pieces.end(), [](const Piece& piece) {
    return piece.placeholder && piece.placeholder->kind == Kind::clipboard;
  }));
}

Result<Expansion> expand(const Template& parsed, const Context& context) {
  Expansion out;
  if (!parsed.has_placeholders()) {
    for (const Piece& piece : parsed.pieces) out.text += piece.literal;
    return out;
  }
  // One name, one value: the default of its first use that has one, as fields() has it.
  std::unordered_map<std::string_view, std::string_view> defaults;
  for (const Piece& piece : parsed.pieces) {
    if (!piece.placeholder || piece.placeholder->kind != Kind::field) continue;
    auto [known, added] = defaults.try_emplace(piece.placeholder->name, piece.placeholder->argument);
    if (!added && known->second.empty()) known->second = piece.placeholder->argument;
  }
  // Grown once: a body of many kilobytes would otherwise be copied at each doubling.
  std::size_t expected_bytes = context.clipboard.size();
  for (const Piece& piece : parsed.pieces) expected_bytes += piece.literal.size() + (piece.placeholder ? 32 : 0);
  out.text.reserve(std::min(expected_bytes, context.max_text_bytes));
  std::optional<std::size_t> cursor_bytes;
  for (const Piece& piece : parsed.pieces) {
    std::string filled;
    std::string_view text = piece.literal;
    if (piece.placeholder) {
      const Placeholder& p = *piece.placeholder;
      switch (p.kind) {
        case Kind::clipboard:
          text = context.clipboard;
          break;
        case Kind::date:
          text = filled = format_time(context.local_time, p.argument, kIsoDate);
          break;
        case Kind::time:
          text = filled = format_time(context.local_time, p.argument, kIsoTime);
          break;
        case Kind::datetime:
          text = filled = format_time(context.local_time, p.argument, kIsoDateTime);
          break;
        case Kind::cursor:
          if (!cursor_bytes) cursor_bytes = out.text.size();
          break;
        case Kind::field:
          if (auto typed = context.values.find(p.name); typed != context.values.end()) {
            text = typed->second;
          } else {
            text = defaults.at(p.name);
          }
          break;
      }
    }
    // Refused before the text grows past the limit, not after.
    if (text.size() > context.max_text_bytes - out.text.size()) return too_long(parsed, context);
    out.text += text;
  }
  if (cursor_bytes) out.cursor_from_end = count_characters(std::string_view(out.text).substr(*cursor_bytes));
  return out;
}

Result<Expansion> expand(std::string_view body, const Context& context) {
  if (body.find(kOpen) == std::string_view::npos) return Expansion{std::string(body), std::nullopt};
  return expand(parse(body), context);
}

}  // namespace corvella::placeholders
