// The placeholder syntax, filled with a fixed moment, clipboard and values.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "placeholders/template.h"

namespace corvella::placeholders {
namespace {

// The filled text; a refusal fails the test.
Expansion filled(std::string_view body, const Context& context) {
  auto out = expand(body, context);
  EXPECT_TRUE(out) << body << ": " << out.error().message;
  return out ? *out : Expansion{};
}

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
      {"{{topic:rust}} and {{topic}}", "rust and rust", std::nullopt},
      {"{{first_name}} {{first-name}} {{Name2}}", "  ", std::nullopt},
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
    const Expansion out = filled(c.body, context);
    EXPECT_EQ(out.text, c.text) << c.body;
    EXPECT_EQ(out.cursor_from_end, c.cursor_from_end) << c.body;
  }
}

// Template code in a prompt is text: names start with a letter and hold only
// letters, digits, "_" and "-", so what template languages write between
// double braces stays as typed and asks for nothing.
TEST(Placeholders, TemplateCodeStaysAsTyped) {
  const char* bodies[] = {
      "Go: {{.Name}} Jinja: {{ user.name }} Vue: {{ msg }}",
      "{{user.name}} {{ name }} {{name }} {{ name}} {{ clipboard }} {{ date }} {{ cursor }}",
      "{{#if ok}}yes{{else if x}}{{/if}} {{> partial}} {{!comment}} {{!-- note --}}",
      "{{{html}}} {{{ raw }}} {{{{raw}}}}",
      "{{- trimmed -}} {{-x}} {{_private}} {{1}} {{$t('key')}} {{@index}} {{~x~}}",
      "{{ value | date:'short' }} {{value|upper}} {{ ok ? 'YES' : 'NO' }} {{ {'a': 1} }}",
      "{{printf \"%s\" .Name}} {{range .Items}}x{{ end }} {{ .Values.image.tag | quote }}",
      "{{ name:default}} {{name :x}} {{na.me:x}}",
  };
  Context context = fixed_context();
  context.values["name"] = "Ada";
  for (const char* body : bodies) {
    const Template parsed = parse(body);
    EXPECT_EQ(parsed.fields(), std::vector<Field>{}) << body;
    // The escape is the one change: "{{{{raw}}}}" gives "{{raw}}}}".
    std::string expected = body;
    if (auto escape = expected.find("{{{{"); escape != std::string::npos) expected.erase(escape, 2);
    EXPECT_EQ(filled(body, context).text, expected) << body;
  }
}

// The cases the editor's highlighting is held to as well: each body is one
// placeholder, or text with none.
TEST(Placeholders, TheGrammarsSharedCases) {
  std::ifstream file(CORVELLA_GRAMMAR_CASES);
  ASSERT_TRUE(file) << CORVELLA_GRAMMAR_CASES;
  const auto cases = nlohmann::json::parse(file);
  ASSERT_FALSE(cases.at("placeholders").empty());
  for (const auto& body : cases.at("placeholders")) {
    const Template parsed = parse(body.get<std::string>());
    EXPECT_TRUE(parsed.pieces.size() == 1 && parsed.pieces[0].placeholder) << body;
  }
  ASSERT_FALSE(cases.at("text").empty());
  for (const auto& body : cases.at("text")) EXPECT_FALSE(parse(body.get<std::string>()).has_placeholders()) << body;
}

// "{{{{" is a literal "{{", wherever it stands; three braces are text.
TEST(Placeholders, TheEscapeGivesTwoBraces) {
  const struct {
    const char* body;
    const char* text;
  } cases[] = {
      {"X{{{{date}}Y", "X{{date}}Y"},
      {"{{{{title}} is {{title:Mustache}}", "{{title}} is Mustache"},
      {"{{{{{{{{", "{{{{"},
      {"{{{{{date}}", "{{{date}}"},
      {"X{{{date}}Y", "X{{{date}}Y"},
      {"{{{{ {{date}}", "{{ 2026-12-05"},
  };
  for (const auto& c : cases) EXPECT_EQ(filled(c.body, fixed_context()).text, c.text) << c.body;
  EXPECT_EQ(parse("{{{{title}}").fields(), std::vector<Field>{});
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
  EXPECT_EQ(filled("{{x}}|{{clipboard}}", context).text, "{{clipboard}} <b>{{cursor}}</b>|{{date}}");
}

TEST(Placeholders, ABodyWithoutPlaceholdersIsKeptByteForByte) {
  std::string body = "line\r\n\t\x01\xff\xfe not utf-8 { } }} {";
  body.push_back('\0');
  body += "after nul";
  EXPECT_EQ(filled(body, fixed_context()).text, body);
  EXPECT_EQ(expand(parse(body), fixed_context())->text, body);
}

// Many distinct fill-ins: each asked once, in order, with the default of its
// first use that has one, and filled with that default.
TEST(Placeholders, ManyDistinctFillInsKeepTheirOrderAndDefaults) {
  constexpr int kCount = 100000;
  std::string body;
  std::string expected;
  for (int i = 0; i < kCount; ++i) body += "{{f" + std::to_string(i) + "}}";
  for (int i = kCount - 1; i >= 0; --i) {
    body += "{{f" + std::to_string(i) + ":d" + std::to_string(i) + "}},";
  }
  for (int i = 0; i < kCount; ++i) expected += "d" + std::to_string(i);
  for (int i = kCount - 1; i >= 0; --i) expected += "d" + std::to_string(i) + ",";
  const Template parsed = parse(body);
  const std::vector<Field> fields = parsed.fields();
  ASSERT_EQ(fields.size(), std::size_t{kCount});
  EXPECT_EQ(fields.front(), (Field{"f0", "d0"}));
  EXPECT_EQ(fields.back(), (Field{"f99999", "d99999"}));
  Context context = fixed_context();
  context.values["f5"] = "typed";
  expected.replace(expected.find("d5d6"), 2, "typed");
  expected.replace(expected.find(",d5,") + 1, 2, "typed");
  EXPECT_EQ(expand(parsed, context)->text, expected);
}

// The filled text stops at the limit: {{clipboard}} many times over is
// refused before it grows past it, with the sizes that caused it.
TEST(Placeholders, TheFilledTextStopsAtTheLimit) {
  Context context = fixed_context();
  context.clipboard = std::string(1 << 20, 'c');
  std::string body;
  for (int i = 0; i < 40; ++i) body += "{{clipboard}}";
  const auto refused = expand(body, context);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message,
            "the filled text would be longer than 4 MiB (4194304 bytes), the limit of a prompt's body "
            "(the clipboard holds 1048576 bytes and the body uses {{clipboard}} 40 times)");

  // Exactly at the limit is filled; a byte past it is not, whatever fills it.
  context.max_text_bytes = 10;
  context.clipboard = "12345";
  context.values["n"] = "123";
  EXPECT_EQ(filled("{{clipboard}}{{clipboard}}", context).text, "1234512345");
  EXPECT_EQ(filled("{{n}}{{n}}x{{cursor}}{{n}}", context).text, "123123x123");
  const char* over[] = {"{{clipboard}}{{clipboard}}!", "{{n}}{{n}}{{n}}{{n}}", "{{date}}{{time}}", "12345678{{n}}",
                        "{{m:0123456789a}}"};
  for (const char* body_over : over) {
    const auto out = expand(body_over, context);
    ASSERT_FALSE(out) << body_over;
    EXPECT_EQ(out.error().message.find("the filled text would be longer than 10 bytes, the limit of a prompt's body"), 0u)
        << out.error().message;
  }
  // A body with nothing to fill is never refused: it is used as it is.
  EXPECT_EQ(filled("{{{{ 0123456789", context).text, "{{ 0123456789");
}

TEST(Placeholders, LargeBodiesAndOutputsStayBounded) {
  // A 1 MB body of text and placeholders.
  std::string body;
  while (body.size() < (1u << 20)) body += "some words {{name:default}} {{date}} {{x ";
  const Expansion out = filled(body, fixed_context());
  EXPECT_GT(out.text.size(), body.size() / 2);
  // A format whose output has no end in sight is cut to nothing, not grown without bound.
  const std::string huge_format = "{{date:" + std::string(200, 'Y') + std::string(50, '%') + "}}";
  EXPECT_LE(filled(huge_format, fixed_context()).text.size(), 4096u);
  // An overlong format is no placeholder.
  const std::string overlong = "{{date:" + std::string(300, 'x') + "}}";
  EXPECT_EQ(filled(overlong, fixed_context()).text, overlong);
}

}  // namespace
}  // namespace corvella::placeholders
