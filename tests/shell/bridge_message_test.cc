// Reading bridge messages: limits before parsing, ids recovered from refused text.
#include "shell/bridge/bridge_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvella {
namespace {

// With the default brackets the result is valid JSON, as the innermost pair is an empty array.
// With an opener such as {"a": the innermost value is missing, so that form suits only text
// refused for its depth before it is parsed.
std::string nested(std::size_t levels, const std::string& open = "[", const std::string& close = "]") {
  std::string text;
  text.reserve(levels * (open.size() + close.size()));
  for (std::size_t i = 0; i < levels; ++i) text += open;
  for (std::size_t i = 0; i < levels; ++i) text += close;
  return text;
}

// The id and the parse result are checked independently: text can parse and have no usable id, as
// with "15" in quotes, or be refused and still give up its id so the caller can be answered.
TEST(BridgeMessageTest, RefusalsNameTheReasonAndKeepTheId) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::int64_t> id;  // recovered id, or none
    std::string error_part;          // empty: the message parses
  };
  // The enclosing object counts as a level: 31 nested arrays make 32 and pass, 32 make 33 and are
  // refused, 100000 make 100001. Only an integer id at the top level of an object counts, and when
  // it is repeated the last one wins, in parsed and in broken text alike.
  const std::vector<Case> cases = {
      {"plain call", R"({"id":7,"cmd":"x","args":{}})", 7, ""},
      {"deep args after the id", R"({"id":8,"cmd":"x","args":)" + nested(100000) + "}", 8,
       "nests 100001 levels deep, more than the limit of 32"},
      {"deep args before the id", R"({"cmd":"x","args":)" + nested(100000, "{\"a\":", "}") + R"(,"id":9})", 9,
       "more than the limit of 32"},
      {"one level over", R"({"id":10,"args":)" + nested(32) + "}", 10, "nests 33 levels deep"},
      {"at the limit", R"({"id":11,"args":)" + nested(31) + "}", 11, ""},
      {"brackets inside strings do not count", R"({"id":12,"t":")" + std::string(1000, '[') + "\"}", 12, ""},
      {"unterminated", R"({"id":13,"cmd":"x","args":{"title":"a)", 13, "not valid JSON"},
      {"invalid UTF-8", "{\"id\":14,\"cmd\":\"\xff\xfe\"}", 14, "not valid JSON"},
      {"id that is not an integer", R"({"id":"15","cmd":"x"})", std::nullopt, ""},
      {"fractional id", R"({"id":1.5,"cmd":"x"})", std::nullopt, ""},
      {"nested id is not the call's", R"({"args":{"id":16},"cmd":"x",)", std::nullopt, "not valid JSON"},
      {"id inside a string is not the call's", R"({"t":"\"id\":17","cmd":"x",)", std::nullopt, "not valid JSON"},
      {"top level array", R"([{"id":18}])", std::nullopt, ""},
      {"repeated id: the parser keeps the last", R"({"id":19,"id":20})", 20, ""},
      {"repeated id in broken text", R"({"id":19,"id":21,)", 21, "not valid JSON"},
      {"id not first, text broken", R"({"cmd":"x","id":22 ,"args":{)", 22, "not valid JSON"},
      {"deep with no id", nested(100000), std::nullopt, "more than the limit of 32"},
      {"empty", "", std::nullopt, "not valid JSON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BridgeMessage read = read_bridge_message(c.text);
    if (c.id) {
      // Stops the test before an empty id is dereferenced below.
      ASSERT_TRUE(read.id.has_value());
      EXPECT_EQ(*read.id, *c.id);
    } else {
      EXPECT_FALSE(read.id.has_value()) << read.id->dump();
    }
    if (c.error_part.empty()) {
      EXPECT_TRUE(read.parsed.ok()) << read.parsed.error().message;
    } else {
      // The error may be read only when parsing failed, so this has to end the test otherwise.
      ASSERT_FALSE(read.parsed.ok());
      EXPECT_NE(read.parsed.error().message.find(c.error_part), std::string::npos) << read.parsed.error().message;
    }
  }
}

TEST(BridgeMessageTest, SizeIsCheckedBeforeParsing) {
  // Valid JSON of 2037 bytes: 34 before the body, 2000 in it and 3 after. It is refused at 1024
  // and accepted below under the default limits, so size is the only reason for the refusal.
  const std::string text = R"({"id":3,"cmd":"x","args":{"body":")" + std::string(2000, 'a') + "\"}}";
  const BridgeMessage refused = read_bridge_message(text, {.max_bytes = 1024, .max_depth = 32});
  ASSERT_FALSE(refused.parsed.ok());
  EXPECT_NE(refused.parsed.error().message.find("bytes long, more than the limit of"), std::string::npos);
  // The id is recovered although the text was refused for its size.
  EXPECT_EQ(*refused.id, 3);
  EXPECT_TRUE(read_bridge_message(text).parsed.ok());
  // The real limit: one byte over is refused, as a page's 100 MB body would be.
  const std::string over = R"({"id":4,"b":")" + std::string(kMaxMessageBytes, 'a') + "\"}";
  // The body alone fills kMaxMessageBytes; the 13 bytes before it and 2 after it put the message
  // 15 bytes over.
  const BridgeMessage big = read_bridge_message(over);
  ASSERT_FALSE(big.parsed.ok());
  EXPECT_NE(big.parsed.error().message.find("64 MiB"), std::string::npos) << big.parsed.error().message;
  EXPECT_EQ(*big.id, 4);
}

TEST(BridgeMessageTest, LoneSurrogatesBecomeReplacementCharacters) {
  struct Case {
    std::string escaped;   // inside a JSON string, as JSON.stringify writes it
    std::string expected;  // the UTF-8 the page's text is stored as
  };
  const std::vector<Case> cases = {
      {R"(x\ud800y)", "x\xEF\xBF\xBDy"},
      {R"(x\uDC00)", "x\xEF\xBF\xBD"},
      {R"(\ud83d\ude00)", "\xF0\x9F\x98\x80"},  // a pair stays the character it encodes
      {R"(\ud83d\ud83d\ude00)", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {R"(\ude00\ud83d)", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {R"(\\ud800)", "\\ud800"},  // an escaped backslash, not an escape
      {R"(end\ud800)", "end\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.escaped);
    // The raw strings keep the backslashes, so the reader receives the escapes themselves and not
    // the characters they stand for.
    const BridgeMessage read = read_bridge_message(R"({"id":1,"cmd":"x","args":{"title":")" + c.escaped + "\"}}");
    ASSERT_TRUE(read.parsed.ok()) << read.parsed.error().message;
    EXPECT_EQ((*read.parsed)["args"]["title"], c.expected);
  }
}

TEST(BridgeMessageTest, FindsTheIdTokenForRewriting) {
  const std::string text = R"({ "cmd" : "x", "id" : 42 , "args":{"id":5}})";
  const auto span = find_message_id(text);
  ASSERT_TRUE(span);
  // The span covers just the digits, without the spaces around them: offset 22, length 2. Offsets
  // count from the start of the original text, so the number can be replaced in place.
  EXPECT_EQ(text.substr(span->offset, span->length), "42");
  // An id inside args is not the message's own, and a quoted number is no integer; both give no
  // span.
  EXPECT_FALSE(find_message_id(R"({"cmd":"x","args":{"id":5}})"));
  EXPECT_FALSE(find_message_id(R"({"id":"5"})"));
}

}  // namespace
}  // namespace corvella
