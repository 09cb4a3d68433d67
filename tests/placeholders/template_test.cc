// The placeholder syntax, filled with a fixed moment, clipboard and values.
#include <gtest/gtest.h>

#include "placeholders/template.h"

namespace corvella::placeholders {
namespace {

Context fixed_context() {
  Context context;
  context.clipboard = "CLIP";
  context.local_time.tm_year = 2026 - 1900;
  context.local_time.tm_mon = 11;  // December
  context.local_time.tm_mday = 5;
  context.local_time.tm_hour = 9;
  context.local_time.tm_min = 7;
  context.local_time.tm_sec = 3;
  context.local_time.tm_wday = 6;
  context.local_time.tm_yday = 338;
  return context;
}

TEST(Placeholders, FillTheSyntax) {
  struct Case {
    const char* body;
    const char* text;
    std::optional<std::size_t> cursor_from_end;
  };
  const Case cases[] = {
      {"plain text", "plain text", std::nullopt},
      {"{{clipboard}}!", "CLIP!", std::nullopt},
      {"{{date}} {{time}} {{datetime}}", "2026-12-05 09:07:03 2026-12-05T09:07:03", std::nullopt},
      {"{{date:%d.%m.%Y}}", "05.12.2026", std::nullopt},
      {"{{date:}}", "2026-12-05", std::nullopt},
      {"{{time:%H h}}", "09 h", std::nullopt},
      {"Dear {{name}},{{cursor}} bye {{name}}", "Dear Ada, bye Ada", 8},
      {"{{topic:rust}} and {{ topic }}", "rust and rust", std::nullopt},
      {"{{later}} then {{later:second default}}", "second default then second default", std::nullopt},
      {"{{cursor}}é日本", "é日本", 3},
      {"a{{cursor}}b{{cursor}}c", "abc", 2},
      // A CR LF is one step back for the caret; a lone CR or LF is one too.
      {"{{cursor}}a\r\nb\rc\nd", "a\r\nb\rc\nd", 7},
      // Escapes and what is left as typed.
      {"{{{{clipboard}}", "{{clipboard}}", std::nullopt},
      {"{{{{", "{{", std::nullopt},
      {"{{", "{{", std::nullopt},
      {"{{clipboard", "{{clipboard", std::nullopt},
      {"{{ }} {{a b}} {{}}", "{{ }} {{a b}} {{}}", std::nullopt},
      {"{{cursor:3}} {{clipboard:x}}", "{{cursor:3}} {{clipboard:x}}", std::nullopt},
      {"{{na\nme}}", "{{na\nme}}", std::nullopt},
      {"}} {", "}} {", std::nullopt},
      {"{{{x}}", "{{{x}}", std::nullopt},
      // Nesting: the inner placeholder is one, the outer braces stay.
      {"{{a:{{clipboard}}}}", "{{a:CLIP}}", std::nullopt},
      {"{{名前:太郎}}さん", "太郎さん", std::nullopt},
  };
  Context context = fixed_context();
  context.values["name"] = "Ada";
  for (const Case& c : cases) {
    const Expansion out = expand(c.body, context);
    EXPECT_EQ(out.text, c.text) << c.body;
    EXPECT_EQ(out.cursor_from_end, c.cursor_from_end) << c.body;
  }
}

TEST(Placeholders, FieldsAreAskedOnceInOrderOfFirstUse) {
  const Template parsed = parse("{{b}} {{a:one}} {{b:two}} {{a:three}} {{date}} {{clipboard}} {{cursor}}");
  EXPECT_EQ(parsed.fields(), (std::vector<Field>{{"b", "two"}, {"a", "one"}}));
  EXPECT_TRUE(parsed.has_placeholders());
  EXPECT_FALSE(parse("{{{{ only an escape").has_placeholders());
  EXPECT_FALSE(parse("{{a b}}").has_placeholders());
}

TEST(Placeholders, ValuesAreTextNeverReadAgain) {
  Context context = fixed_context();
  context.values["x"] = "{{clipboard}} <b>{{cursor}}</b>";
  context.clipboard = "{{date}}";
  EXPECT_EQ(expand("{{x}}|{{clipboard}}", context).text, "{{clipboard}} <b>{{cursor}}</b>|{{date}}");
}

TEST(Placeholders, ABodyWithoutPlaceholdersIsKeptByteForByte) {
  std::string body = "line\r\n\t\x01\xff\xfe not utf-8 { } }} {";
  body.push_back('\0');
  body += "after nul";
  EXPECT_EQ(expand(body, fixed_context()).text, body);
  EXPECT_EQ(expand(parse(body), fixed_context()).text, body);
}

TEST(Placeholders, LargeBodiesAndOutputsStayBounded) {
  // A 1 MB body of text and placeholders.
  std::string body;
  while (body.size() < (1u << 20)) body += "some words {{name:default}} {{date}} {{x ";
  const Expansion out = expand(body, fixed_context());
  EXPECT_GT(out.text.size(), body.size() / 2);
  // A format whose output has no end in sight is cut to nothing, not grown without bound.
  const std::string huge_format = "{{date:" + std::string(200, 'Y') + std::string(50, '%') + "}}";
  EXPECT_LE(expand(huge_format, fixed_context()).text.size(), 4096u);
  // An overlong format is no placeholder.
  const std::string overlong = "{{date:" + std::string(300, 'x') + "}}";
  EXPECT_EQ(expand(overlong, fixed_context()).text, overlong);
}

}  // namespace
}  // namespace corvella::placeholders
