// The head a prompt row carries in place of its body.
#include "store/body_head.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>

namespace corvella::store::testing {
namespace {

// The count is in copies, not bytes: repeat("é", 256) is 512 bytes long.
std::string repeat(std::string_view part, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += part;
  return text;
}

// Exactly as long as the limit, so whatever a case appends starts at the first byte past it.
const std::string kA512 = repeat("a", 512);
const std::string kNbsp = "\u00A0";
const std::string kIdeographicSpace = "\u3000";
const std::string kEuro = "\u20AC";  // 3 bytes
const std::string kFox = "\U0001F98A";  // 4 bytes

// The limit is 512 bytes, counted after the leading white space. The head ends with the first
// character that reaches past it and is not white space, or with a line feed there. So 300
// two-byte characters give 257, which is 514 bytes: 256 fill the limit exactly and one more
// follows. With an "a" in front, the 256th ends at byte 513 and is the last.
TEST(BodyHeadTest, TrimsTheStartAndCutsAfterEnoughBytesAtACharacter) {
  struct Case {
    const char* what;
    std::string body;
    std::string head;
  };
  // Bytes that form no valid character count as one character each, so 600 stray bytes are cut to
  // 513.
  const Case cases[] = {
      {"empty", "", ""},
      {"all white space", " \t\r\n\u00A0\u3000\uFEFF\u2028", ""},
      {"short ASCII untouched but for the start", "  Hello\n  world  ", "Hello\n  world  "},
      {"exactly the limit", kA512, kA512},
      {"ASCII cut after the first character past the limit", kA512 + "bcd", kA512 + "b"},
      {"every leading white space of JavaScript's trim",
       "\t\n\v\f\r \u00A0\u1680\u2000\u200A\u2028\u2029\u202F\u205F\u3000\uFEFFx", "x"},
      {"NBSP and U+3000 leading", kNbsp + kIdeographicSpace + kNbsp + "Title", "Title"},
      {"not white space to trim: U+200B, U+180E, U+0085", "\u200B\u180E\u0085x", "\u200B\u180E\u0085x"},
      {"multi-byte text within the limit", repeat("é", 256), repeat("é", 256)},
      {"multi-byte cut at a character boundary", repeat("é", 300), repeat("é", 257)},
      {"multi-byte cut inside a character", "a" + repeat("é", 300), "a" + repeat("é", 256)},
      {"a cut inside a 3-byte character keeps it whole after", repeat("a", 511) + kEuro + "zz",
       repeat("a", 511) + kEuro},
      {"a cut inside a 4-byte character", repeat("a", 510) + kFox + "zz", repeat("a", 510) + kFox},
      {"astral characters throughout", repeat(kFox, 200), repeat(kFox, 128) + kFox},
      {"astral leading white space counts from after it", "\u3000" + repeat(kFox, 128) + "x",
       repeat(kFox, 128) + "x"},
      {"white space across the cut, then text", kA512 + "   \t  z tail", kA512 + "   \t  z"},
      {"white space across the cut stops at a line feed", kA512 + "  \u3000\n  z tail", kA512 + "  \u3000\n"},
      {"a carriage return is white space, the line feed ends", kA512 + "\r\nnext", kA512 + "\r\n"},
      {"white space across the cut to the end", kA512 + "  \u00A0 \t", kA512 + "  \u00A0 \t"},
      {"cut lands on white space before the limit", repeat("a", 500) + repeat(" ", 20) + "b",
       repeat("a", 500) + repeat(" ", 20) + "b"},
      {"a line feed right at the cut", kA512 + "\nrest", kA512 + "\n"},
      {"stray continuation bytes are characters", repeat("\x80", 600), repeat("\x80", 513)},
      {"a truncated sequence at the end", kA512 + "\xE2\x82", kA512 + "\xE2"},
      {"an invalid lead byte stops the trim", "  \xFF  x", "\xFF  x"},
      {"an overlong space is not white space", "\xC0\xA0x", "\xC0\xA0x"},
      {"an encoded surrogate is not a character", "\xED\xA0\x80x", "\xED\xA0\x80x"},
      {"a lone lead byte at the end", " \xE3", "\xE3"},
      {"NULs are text", std::string(" \0x", 3), std::string("\0x", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(body_head(c.body), c.head);
  }
}

// Whatever the bytes: the head is the body from some point on, only white
// space comes before it, and the head of a head is itself.
TEST(BodyHeadTest, AnyBytesGiveAPartOfTheBodyThatIsItsOwnHead) {
  // The bytes can combine into whole characters, such as E3 80 80 for U+3000 or C2 A0 for NBSP, as
  // well as into broken pieces of them.
  const char choices[] = {' ', '\n', 'x', '\xE3', '\x80', '\xC2', '\xA0', '\xF0', '\x9F'};
  // A fixed seed makes a failing round repeatable. The unsigned product wraps by definition, and
  // the upper half is used because the low bits of such a generator repeat quickly.
  std::uint32_t state = 12345;
  const auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return state >> 16;
  };
  for (int round = 0; round < 3000; ++round) {
    std::string body;
    // Lengths run from 0 to 1399, on both sides of the limit.
    for (std::size_t length = next() % 1400; length > 0; --length) body += choices[next() % std::size(choices)];
    const std::string_view head = body_head(body);
    // The head is a view into the body, not a copy, so the body has to outlive it.
    ASSERT_GE(head.data(), body.data()) << round;
    ASSERT_LE(head.data() + head.size(), body.data() + body.size()) << round;
    const std::string_view skipped(body.data(), static_cast<std::size_t>(head.data() - body.data()));
    ASSERT_EQ(body_head(skipped), "") << round;
    ASSERT_EQ(body_head(head), head) << round;
  }
}

}  // namespace
}  // namespace corvella::store::testing
