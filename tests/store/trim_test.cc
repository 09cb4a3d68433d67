#include "store/trim.h"

#include <gtest/gtest.h>

#include <string>

namespace corvella::store {
namespace {

TEST(TrimWhiteSpace, AsJavaScriptTrimDoes) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"  both ends  ", "both ends"},
      {"\t\n\v\f\r x \r\n", "x"},
      {"inner  space stays", "inner  space stays"},
      {"\u00A0nbsp\u00A0", "nbsp"},
      {"\u3000ideographic\u3000", "ideographic"},
      {"\u2000\u200A\u2028\u2029\u202F\u205F\u1680\uFEFFx\uFEFF", "x"},
      {"   ", ""},
      {"\u00A0 \u3000", ""},
      // Not white space in JavaScript: zero-width space, NUL, NEL.
      {"\u200Bx\u200B", "\u200Bx\u200B"},
      {std::string("\0x\0", 3), std::string("\0x\0", 3)},
      {"\u0085x", "\u0085x"},
      // Malformed bytes are kept, also a space spelt in two bytes.
      {"\xC0\xA0x", "\xC0\xA0x"},
      {" \xFF ", "\xFF"},
      {" \xE3\x80", "\xE3\x80"},
      {"émoji 🦊 ", "émoji 🦊"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(std::string(trim_white_space(c.in)), c.out);
  }
}

}  // namespace
}  // namespace corvella::store
