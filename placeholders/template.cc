#include "placeholders/template.h"

#include <algorithm>
#include <array>
#include <set>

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

bool name_byte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.' || c >= 0x80;
}

std::string_view trim_spaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The placeholder between the braces, or nothing when it is not one.
std::optional<Placeholder> read_placeholder(std::string_view inside) {
  const std::size_t colon = inside.find(':');
  const std::string_view name = trim_spaces(inside.substr(0, colon));
  const bool has_argument = colon != std::string_view::npos;
  const std::string_view argument = has_argument ? inside.substr(colon + 1) : std::string_view{};
  if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return name_byte(static_cast<unsigned char>(c)); })) {
    return std::nullopt;
  }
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
  std::size_t at = 0;
  while (at < body.size()) {
    const std::size_t open = body.find(kOpen, at);
    if (open == std::string_view::npos) break;
    append_literal(parsed.pieces, body.substr(at, open - at));
    if (body.substr(open, kEscapedOpen.size()) == kEscapedOpen) {
      append_literal(parsed.pieces, kOpen);
      at = open + kEscapedOpen.size();
      continue;
    }
    const std::size_t inside = open + kOpen.size();
    const std::size_t close = body.find(kClose, inside);
    const std::string_view content =
        close == std::string_view::npos ? std::string_view{} : body.substr(inside, close - inside);
    std::optional<Placeholder> placeholder;
    if (close != std::string_view::npos && content.find('\n') == std::string_view::npos &&
        content.find(kOpen) == std::string_view::npos) {
      placeholder = read_placeholder(content);
    }
    if (!placeholder) {
      // Left as typed; what follows the braces may still hold a placeholder.
      append_literal(parsed.pieces, kOpen);
      at = inside;
      continue;
    }
    parsed.pieces.push_back({"", std::move(placeholder)});
    at = close + kClose.size();
  }
  if (at < body.size()) append_literal(parsed.pieces, body.substr(at));
  return parsed;
}

bool Template::has_placeholders() const {
  return std::any_of(pieces.begin(), pieces.end(), [](const Piece& piece) { return piece.placeholder.has_value(); });
}

std::vector<Field> Template::fields() const {
  std::vector<Field> fields;
  for (const Piece& piece : pieces) {
    if (!piece.placeholder || piece.placeholder->kind != Kind::field) continue;
    const Placeholder& p = *piece.placeholder;
    auto known = std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return f.name == p.name; });
    if (known == fields.end()) {
      fields.push_back({p.name, p.argument});
    } else if (known->default_value.empty()) {
      known->default_value = p.argument;
    }
  }
  return fields;
}

Expansion expand(const Template& parsed, const Context& context) {
  const std::vector<Field> fields = parsed.fields();
  Expansion out;
  // Grown once: a body of many kilobytes would otherwise be copied at each doubling.
  std::size_t literal_bytes = 0;
  for (const Piece& piece : parsed.pieces) literal_bytes += piece.literal.size() + (piece.placeholder ? 32 : 0);
  out.text.reserve(literal_bytes + context.clipboard.size());
  std::optional<std::size_t> cursor_bytes;
  for (const Piece& piece : parsed.pieces) {
    if (!piece.placeholder) {
      out.text += piece.literal;
      continue;
    }
    const Placeholder& p = *piece.placeholder;
    switch (p.kind) {
      case Kind::clipboard:
        out.text += context.clipboard;
        break;
      case Kind::date:
        out.text += format_time(context.local_time, p.argument, kIsoDate);
        break;
      case Kind::time:
        out.text += format_time(context.local_time, p.argument, kIsoTime);
        break;
      case Kind::datetime:
        out.text += format_time(context.local_time, p.argument, kIsoDateTime);
        break;
      case Kind::cursor:
        if (!cursor_bytes) cursor_bytes = out.text.size();
        break;
      case Kind::field: {
        if (auto typed = context.values.find(p.name); typed != context.values.end()) {
          out.text += typed->second;
        } else {
          // One name, one value: the default of its first use that has one.
          auto field = std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return f.name == p.name; });
          out.text += field->default_value;
        }
        break;
      }
    }
  }
  if (cursor_bytes) out.cursor_from_end = count_characters(std::string_view(out.text).substr(*cursor_bytes));
  return out;
}

Expansion expand(std::string_view body, const Context& context) {
  if (body.find(kOpen) == std::string_view::npos) return {std::string(body), std::nullopt};
  return expand(parse(body), context);
}

}  // namespace corvella::placeholders
