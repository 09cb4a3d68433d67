// Filling placeholders through the bridge: the fields, the clipboard read
// only when asked for, the values given, a bad argument, template code left
// as typed, the body limit, and the fill's own worker.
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

TEST_F(PlaceholderRoutesTest, TemplateCodeIsTextAndAsksForNothing) {
  const std::string body = "Go: {{.Name}} Jinja: {{ user.name }} Vue: {{ msg }} Handlebars: {{{html}}} {{#if x}}";
  auto filled = call("spotlight", "expand_placeholders", {{"body", body}});
  ASSERT_EQ(filled["ok"], true) << filled;
  EXPECT_EQ(filled["value"]["fields"], nlohmann::json::array());
  EXPECT_EQ(filled["value"]["text"], body);
  EXPECT_EQ(call("spotlight", "expand_placeholders", {{"body", "X{{{{date}}Y"}})["value"]["text"], "X{{date}}Y");
}

// 40 uses of a 1 MiB clipboard would be 40 MiB: refused once the text would
// pass the body limit, with the sizes that caused it.
TEST_F(PlaceholderRoutesTest, AClipboardUsedManyTimesIsRefusedAtTheBodyLimit) {
  ASSERT_TRUE(platform_.write_clipboard_text(std::string(1 << 20, 'c')).ok());
  std::string body;
  for (int i = 0; i < 40; ++i) body += "{{clipboard}}\n";
  auto refused = call("spotlight", "expand_placeholders", {{"body", body}});
  EXPECT_EQ(refused["ok"], false);
  EXPECT_EQ(refused["error"],
            "the filled text would be longer than 4 MiB (4194304 bytes), the limit of a prompt's body "
            "(the clipboard holds 1048576 bytes and the body uses {{clipboard}} 40 times)");
}

// The fill runs on its own worker: a call sent after it is answered first,
// on the main thread, and the fill's answer comes later through the main loop.
TEST_F(PlaceholderRoutesTest, FillsRunOffTheMainThread) {
  std::string body;
  for (int i = 0; i < 1000; ++i) body += "{{f" + std::to_string(i) + ":" + std::to_string(i) + "}} ";
  const int fill = send("spotlight", "expand_placeholders", {{"body", body}});
  const int after = call("spotlight", "check_accessibility")["id"];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!answer_to("spotlight", fill) && std::chrono::steady_clock::now() < deadline) {
    platform_.drain();
    platform_.wait_for_task(std::chrono::milliseconds(100));
  }
  std::vector<int> order;
  for (const auto& [label, text] : platform_.sent_messages()) {
    const auto message = nlohmann::json::parse(text);
    if (message.contains("id") && (message["id"] == fill || message["id"] == after)) order.push_back(message["id"]);
  }
  EXPECT_EQ(order, (std::vector<int>{after, fill}));
  auto answer = answer_to("spotlight", fill);
  ASSERT_TRUE(answer.has_value());
  ASSERT_EQ((*answer)["ok"], true) << *answer;
  EXPECT_EQ((*answer)["value"]["fields"].size(), 1000u);
  EXPECT_EQ((*answer)["value"]["fields"][999], (nlohmann::json{{"name", "f999"}, {"default", "999"}}));
  EXPECT_EQ((*answer)["value"]["text"].get<std::string>().substr(0, 6), "0 1 2 ");
}

// Quitting: a fill asked for once the workers have stopped is refused.
TEST_F(PlaceholderRoutesTest, AfterTheWorkersStopAFillIsRefused) {
  app_->stop_workers();
  auto refused = call("spotlight", "expand_placeholders", {{"body", "{{date}}"}});
  EXPECT_EQ(refused["ok"], false);
  EXPECT_EQ(refused["error"], "expand_placeholders: Corvella is quitting");
}

}  // namespace
}  // namespace corvella::testing
