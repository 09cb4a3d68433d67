// UTF-8 from outside: where the first bad byte is, if any.
#include "common/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace corvella::testing {
namespace {

TEST(Utf8Test, FindsTheFirstByteThatIsNotUtf8) {
  struct Case {
    std::string text;
    std::optional<std::size_t> invalid_at;
  };
  const Case cases[] = {
      {"", std::nullopt},
      {"plain ascii\n", std::nullopt},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", std::nullopt},  // é € 😀
      {"\xf4\x8f\xbf\xbf", std::nullopt},                           // U+10FFFF
      {std::string("a\0b", 3), std::nullopt},                       // NUL is a character
      {"caf\xc3", 3},                                               // cut short
      {"\xc3(", 0},                                                 // a lead without its continuation
      {"x\x80", 1},                                                 // a lone continuation
      {"\xc0\xaf", 0},                                              // overlong '/'
      {"\xe0\x80\xaf", 0},                                          // overlong, three bytes
      {"\xed\xa0\x80", 0},                                          // a UTF-16 surrogate
      {"\xf4\x90\x80\x80", 0},                                      // past U+10FFFF
      {"ok\xff", 2},
      {"\xe2\x82", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(first_invalid_utf8(c.text), c.invalid_at) << ::testing::PrintToString(c.text);
    EXPECT_EQ(is_valid_utf8(c.text), !c.invalid_at);
  }
}

TEST(Utf8Test, NamesFromOutsideBecomeText) {
  EXPECT_EQ(to_valid_utf8("plain caf\xc3\xa9"), "plain caf\xc3\xa9");
  EXPECT_EQ(to_valid_utf8("bad\xff.md"), "bad\xef\xbf\xbd.md");
  // Each stray byte is one replacement; what follows is kept.
  EXPECT_EQ(to_valid_utf8("\xc3(\xe2\x82"), "\xef\xbf\xbd(\xef\xbf\xbd\xef\xbf\xbd");
}

}  // namespace
}  // namespace corvella::testing
