// Placeholders in prompt bodies, filled at the moment a prompt is used:
//   {{clipboard}}                     the clipboard's text
//   {{date}} {{time}} {{datetime}}    local time, ISO 8601; {{date:%d %B %Y}} takes a strftime format
//   {{cursor}}                        where the caret ends up after pasting
//   {{name}} {{name:default text}}    a fill-in the user types; one name is asked once
//   {{{{                              a literal "{{": {{{{name}} gives {{name}}
// This comment is the grammar; the pages' highlighting
// (ui/shared/placeholder-spans.ts) reads bodies the same way.
//
// A placeholder is "{{", a name, optionally ":" and an argument, then "}}",
// all on one line. A name starts with a letter (A-Z, a-z, or any character
// beyond ASCII) and goes on with letters, digits, "_" and "-": no spaces,
// dots or other signs. The argument is everything up to the first "}}" and
// holds no "{{"; clipboard and cursor take none, a date or time format at
// most 256 bytes. Anything else is left as typed, so template code in a
// prompt stays as it is: {{ name }}, {{.Name}}, {{user.name}}, {{#if x}},
// {{> part}}, {{{html}}}, {{a b}}, {{x, {{cursor:3}}. A name a template
// language also uses ({{title}}) is kept by the escape: {{{{title}}.
//
// A body never fails to parse, and one without placeholders is used byte
// for byte. Filling fails only when the filled text would pass the largest
// body a prompt may hold (store/limits.h), say a large clipboard used many
// times over; it stops at that point rather than growing without bound.
#pragma once

#include <cstddef>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "store/limits.h"

namespace corvella::placeholders {

enum class Kind { clipboard, date, time, datetime, cursor, field };

struct Placeholder {
  Kind kind = Kind::field;
  std::string name;      // a fill-in's name; empty for the others
  std::string argument;  // a date or time format, or a fill-in's default
};

// Literal text or one placeholder.
struct Piece {
  std::string literal;
  std::optional<Placeholder> placeholder;
};

// A fill-in as the form asks it: its name and the default of its first use
// that has one.
struct Field {
  std::string name;
  std::string default_value;
  bool operator==(const Field&) const = default;
};

struct Template {
  std::vector<Piece> pieces;

  // Any placeholder at all ("{{{{" alone is not one).
  bool has_placeholders() const;
  // Every fill-in once, in the order of first use.
  std::vector<Field> fields() const;
  // How many {{clipboard}} it holds.
  std::size_t clipboard_uses() const;
};

Template parse(std::string_view body);

// What filling needs from the moment of use.
struct Context {
  std::string clipboard;
  std::tm local_time{};
  // A fill-in's typed value; a name missing here takes its default.
  std::map<std::string, std::string, std::less<>> values;
  // The longest filled text, in bytes: what a paste or copy of it may become.
  std::size_t max_text_bytes = store::kMaxBodyBytes;
};

struct Expansion {
  std::string text;
  // Where the first {{cursor}} was, counted in characters (Unicode code
  // points; a CR LF pair and a byte that is not valid UTF-8 count as one) from the end of
  // the text: how far the caret moves back after the paste. None without one.
  std::optional<std::size_t> cursor_from_end;
};

// The filled text, or the refusal naming the limit when it would pass
// context.max_text_bytes (a template without placeholders is never refused).
// Linear in the body and the text.
Result<Expansion> expand(const Template& parsed, const Context& context);
// The same from the body; a body without "{{" comes back unchanged at once.
Result<Expansion> expand(std::string_view body, const Context& context);

// Characters as Expansion counts them.
std::size_t count_characters(std::string_view text);

}  // namespace corvella::placeholders
