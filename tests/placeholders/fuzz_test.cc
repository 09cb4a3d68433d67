// Random bodies built from the syntax's own characters: expansion never
// crashes, a body without "{{" comes back unchanged, the cursor is always
// inside the text, and a limit refuses exactly the texts longer than it.
#include <gtest/gtest.h>

#include <random>

#include "placeholders/template.h"

namespace corvella::placeholders {
namespace {

TEST(PlaceholdersFuzz, RandomBodiesExpandSafely) {
  const std::string_view atoms[] = {"{{", "}}", "{", "}", ":", " ", "\n", "a", "name", "date", "time", "datetime",
                                    "cursor", "clipboard", "%", "%Y", "%B", "é", "日", "\xff", "\xe6\x97", "{{{{",
                                    ".", "#", "-", "_", "{{{"};
  std::mt19937 random(20261216);
  Context context;
  context.clipboard = "clip {{cursor}}";
  context.values["name"] = "value";
  for (int round = 0; round < 20000; ++round) {
    std::string body;
    const int length = std::uniform_int_distribution<int>(0, 40)(random);
    for (int i = 0; i < length; ++i) body += atoms[std::uniform_int_distribution<std::size_t>(0, std::size(atoms) - 1)(random)];
    const auto filled = expand(body, context);
    ASSERT_TRUE(filled) << body;  // far below the limit
    const Expansion& out = *filled;
    if (body.find("{{") == std::string::npos) {
      ASSERT_EQ(out.text, body);
    }
    if (out.cursor_from_end) {
      ASSERT_LE(*out.cursor_from_end, count_characters(out.text)) << body;
    }
    // Parsing and filling separately gives the same text.
    ASSERT_EQ(expand(parse(body), context)->text, out.text) << body;
    // Under a small limit the text is the same, or refused; never longer.
    Context capped = context;
    capped.max_text_bytes = std::uniform_int_distribution<std::size_t>(0, 60)(random);
    const auto limited = expand(body, capped);
    if (limited) {
      ASSERT_EQ(limited->text, out.text) << body;
      ASSERT_TRUE(out.text.size() <= capped.max_text_bytes || !parse(body).has_placeholders()) << body;
    } else {
      ASSERT_GT(out.text.size(), capped.max_text_bytes) << body;
    }
  }
}

}  // namespace
}  // namespace corvella::placeholders
