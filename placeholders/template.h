// Placeholders in prompt bodies, filled at the moment a prompt is used:
//   {{clipboard}}                     the clipboard's text
//   {{date}} {{time}} {{datetime}}    local time, ISO 8601; {{date:%d %B %Y}} takes a strftime format
//   {{cursor}}                        where the caret ends up after pasting
//   {{name}} {{name:default text}}    a fill-in the user types; one name is asked once
//   {{{{                              a literal "{{"
// A placeholder runs from "{{" to the first "}}" on the same line. Anything
// else ("{{ }}", "{{a b}}", "{{x", "{{cursor:3}}") is left as typed: a body
// never fails to expand, and one without placeholders is used byte for byte.
#pragma once

#include <cstddef>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
};

Template parse(std::string_view body);

// What filling needs from the moment of use.
struct Context {
  std::string clipboard;
  std::tm local_time{};
  // A fill-in's typed value; a name missing here takes its default.
  std::map<std::string, std::string, std::less<>> values;
};

struct Expansion {
  std::string text;
  // Where the first {{cursor}} was, counted in characters (Unicode code
  // points; a CR LF pair and a byte that is not valid UTF-8 count as one) from the end of
  // the text: how far the caret moves back after the paste. None without one.
  std::optional<std::size_t> cursor_from_end;
};

Expansion expand(const Template& parsed, const Context& context);
// The same from the body; a body without "{{" comes back unchanged at once.
Expansion expand(std::string_view body, const Context& context);

// Characters as Expansion counts them.
std::size_t count_characters(std::string_view text);

}  // namespace corvella::placeholders
