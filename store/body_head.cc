#include "store/body_head.h"

#include <cstdint>

namespace corvella::store {
namespace {

struct Character {
  char32_t code = 0;
  std::size_t bytes = 1;
  bool valid = false;
};

bool continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The character at `at`; an invalid sequence is its first byte alone.
Character decode(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t length = 0;
  char32_t code = 0;
  // The smallest and largest second byte each lead allows: no overlong
  // forms, no surrogates, nothing past U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {};
  }
  if (at + length > text.size()) return {};
  if (byte(1) < low || byte(1) > high) return {};
  for (std::size_t i = 1; i < length; ++i) {
    if (!continuation(byte(i))) return {};
    code = (code << 6) | (byte(i) & 0x3F);
  }
  return {code, length, true};
}

// What JavaScript's String.prototype.trim removes.
bool white_space(const Character& c) {
  if (!c.valid) return false;
  const char32_t code = c.code;
  return (code >= 0x09 && code <= 0x0D) || code == 0x20 || code == 0xA0 || code == 0x1680 ||
         (code >= 0x2000 && code <= 0x200A) || code == 0x2028 || code == 0x2029 || code == 0x202F ||
         code == 0x205F || code == 0x3000 || code == 0xFEFF;
}

}  // namespace

std::string_view body_head(std::string_view body) {
  std::size_t start = 0;
  while (start < body.size()) {
    const Character c = decode(body, start);
    if (!white_space(c)) break;
    start += c.bytes;
  }
  const std::string_view rest = body.substr(start);
  if (rest.size() <= kBodyHeadBytes) return rest;

  // The last character boundary at or before kBodyHeadBytes.
  std::size_t end = 0;
  while (true) {
    const std::size_t bytes = decode(rest, end).bytes;
    if (end + bytes > kBodyHeadBytes) break;
    end += bytes;
  }
  // Then through white space, up to and including the first character that
  // is not white space or is a line feed.
  while (end < rest.size()) {
    const Character c = decode(rest, end);
    end += c.bytes;
    if (!white_space(c) || c.code == U'\n') break;
  }
  return rest.substr(0, end);
}

}  // namespace corvella::store
