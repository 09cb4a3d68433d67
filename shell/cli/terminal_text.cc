/*
 * Walks the text once, copying printable characters and escaping bytes a terminal might obey.
 * ASCII, controls and longer sequences are handled in turn, and each branch moves the position
 * forward, so the loop ends on malformed input too.
 */
#include "shell/cli/terminal_text.h"

#include <cstdint>
#include <cstdio>

#include "common/utf8.h"

namespace corvella::cli {

namespace {

void append_escape(std::string& out, const char* format, unsigned value) {
  char escape[8];
  std::snprintf(escape, sizeof escape, format, value);
  out += escape;
}

}  // namespace

std::string terminal_text(std::string_view text, TextShape shape) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<std::uint8_t>(text[at]);
    if (byte >= 0x20 && byte < 0x7f) {
      out += static_cast<char>(byte);
      ++at;
      continue;
    }
    if (byte < 0x80) {
      // A carriage return counts only before a line feed; alone it becomes \x0d.
      const bool line_end = byte == '\n' || (byte == '\r' && at + 1 < text.size() && text[at + 1] == '\n');
      if (shape == TextShape::one_line && (byte == '\n' || byte == '\r' || byte == '\t')) {
        out += ' ';
      } else if (shape == TextShape::lines && (line_end || byte == '\t')) {
        out += static_cast<char>(byte);
      } else {
        append_escape(out, "\\x%02x", byte);
      }
      ++at;
      continue;
    }
    const std::size_t length = utf8_sequence_length(text, at);
    if (length == 0) {
      // One byte is escaped, then decoding resumes at the next.
      append_escape(out, "\\x%02x", byte);
      ++at;
      continue;
    }
    // U+0080 to U+009F are the two bytes C2 80 to C2 9F.
    const auto second = static_cast<std::uint8_t>(text[at + 1]);
    if (byte == 0xc2 && second <= 0x9f) {
      append_escape(out, "\\u%04x", second);
    } else {
      out.append(text, at, length);
    }
    at += length;
  }
  return out;
}

}  // namespace corvella::cli
