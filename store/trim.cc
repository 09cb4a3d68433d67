#include "store/trim.h"

#include <cstdint>

namespace corvella::store {
namespace {

constexpr bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

constexpr bool is_continuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

constexpr char32_t kInvalid = 0xFFFFFFFF;

// An overlong form (a space spelt in two bytes) is malformed, not white space.
constexpr char32_t overlong_checked(char32_t c, char32_t smallest) { return c < smallest ? kInvalid : c; }

// The code point of the well-formed UTF-8 sequence filling `bytes` exactly, or
// 0xFFFFFFFF. Only sequences that could be white space (1 to 3 bytes) matter.
char32_t decode(std::string_view bytes) {
  const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  switch (bytes.size()) {
    case 1:
      return at(0) < 0x80 ? at(0) : kInvalid;
    case 2:
      if ((at(0) & 0xE0) != 0xC0 || !is_continuation(at(1))) return kInvalid;
      return overlong_checked(((at(0) & 0x1Fu) << 6) | (at(1) & 0x3Fu), 0x80);
    case 3:
      if ((at(0) & 0xF0) != 0xE0 || !is_continuation(at(1)) || !is_continuation(at(2))) return kInvalid;
      return overlong_checked(((at(0) & 0x0Fu) << 12) | ((at(1) & 0x3Fu) << 6) | (at(2) & 0x3Fu), 0x800);
    default:
      return kInvalid;
  }
}

std::size_t sequence_length(std::uint8_t lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  return 0;  // four-byte sequences and malformed bytes: never white space
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    const std::size_t length = sequence_length(static_cast<std::uint8_t>(text.front()));
    if (length == 0 || length > text.size() || !is_white_space(decode(text.substr(0, length)))) break;
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    std::size_t length = 1;
    while (length < 3 && length < text.size() &&
           is_continuation(static_cast<std::uint8_t>(text[text.size() - length]))) {
      ++length;
    }
    if (!is_white_space(decode(text.substr(text.size() - length)))) break;
    text.remove_suffix(length);
  }
  return text;
}

}  // namespace corvella::store
