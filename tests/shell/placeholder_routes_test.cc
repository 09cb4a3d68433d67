// Filling placeholders through the bridge: the fields, the clipboard read
// only when asked for, the values given, and a bad argument.
#include "tests/shell/shell_fixture.h"

namespace corvella::testing {
namespace {

class PlaceholderRoutesTest : public ShellTest {
 protected:
  void SetUp() override { start(); }
  int clipboard_reads() const {
    int reads = 0;
    for (const auto& name : platform_.call_names()) reads += name == "read_clipboard_text";
    return reads;
  }
};

TEST_F(PlaceholderRoutesTest, AnswersTheFieldsAndTheTextFilledNow) {
  ASSERT_TRUE(platform_.write_clipboard_text("from the clipboard").ok());
  platform_.clear_calls();
  auto filled = call("spotlight", "expand_placeholders",
                     {{"body", "Dear {{name:you}}, see {{clipboard}}.{{cursor}} {{topic}} {{name}}"},
                      {"values", {{"topic", "tests"}}}});
  ASSERT_EQ(filled["ok"], true) << filled;
  EXPECT_EQ(filled["value"], nlohmann::json::parse(R"({
      "fields": [{"name": "name", "default": "you"}, {"name": "topic", "default": ""}],
      "text": "Dear you, see from the clipboard. tests you",
      "cursor_from_end": 10})"));
  EXPECT_EQ(clipboard_reads(), 1);
}

TEST_F(PlaceholderRoutesTest, ABodyWithoutTheClipboardNeverReadsIt) {
  auto filled = call("main", "expand_placeholders", {{"body", "{{{{ plain {{date:%Y}}"}});
  ASSERT_EQ(filled["ok"], true) << filled;
  EXPECT_EQ(filled["value"]["fields"], nlohmann::json::array());
  EXPECT_EQ(filled["value"]["text"].get<std::string>().substr(0, 9), "{{ plain ");
  EXPECT_EQ(filled["value"]["text"].get<std::string>().size(), 13u);  // and a four-digit year
  EXPECT_TRUE(filled["value"]["cursor_from_end"].is_null());
  EXPECT_EQ(clipboard_reads(), 0);
}

TEST_F(PlaceholderRoutesTest, AnEmptyClipboardFillsNothingAndBadValuesAreRefused) {
  EXPECT_EQ(call("popover", "expand_placeholders", {{"body", "[{{clipboard}}]"}})["value"]["text"], "[]");
  auto refused = call("popover", "expand_placeholders", {{"body", "{{a}}"}, {"values", {{"a", 3}}}});
  EXPECT_EQ(refused["ok"], false);
  EXPECT_NE(refused.dump().find("values"), std::string::npos) << refused;
}

}  // namespace
}  // namespace corvella::testing
