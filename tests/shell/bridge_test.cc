// The bridge as pages see it: commands, service operations and bad input.
#include <gtest/gtest.h>

#include <chrono>

#include "shell/bridge/bridge_message.h"

#include "tests/shell/shell_fixture.h"

namespace corvella::testing {
namespace {

// Each test here starts the application on a fake platform, sends a message in the name of one
// window, and checks the JSON answer and what the platform recorded. An answer carries `ok` with
// either `value` or `error`. Well-formed calls go through `call`; raw or broken text goes through
// `deliver_page_message`, and `drain` then runs the tasks that are waiting. Store operations
// finish on a database worker, so their answers can come later than the drain that dispatched
// them. The platform's list of sent messages keeps growing during a test, which decides how the
// tests pick out the answers they want.
struct RejectionCase {
  std::string cmd;
  nlohmann::json args;
  std::string error_part;  // the rejection must contain this text
};

class BridgeTest : public ShellTest {};

TEST_F(BridgeTest, RejectsUnknownCommandsAndBadArguments) {
  start();
  // Names must match exactly, including case, and values are not converted: 1 is not a boolean and
  // "1" is not an id. A bare `{}` makes `args` a null JSON value, while a list of name and value
  // pairs makes an object.
  const std::vector<RejectionCase> cases = {
      {"toggle_spotlight", {}, "Unknown command: toggle_spotlight"},
      {"Hide_Spotlight", {}, "Unknown command: Hide_Spotlight"},
      {"set_autostart", {}, "set_autostart: missing argument 'enabled'"},
      {"set_autostart", {{"enabled", "yes"}}, "set_autostart: argument 'enabled' must be a boolean"},
      {"set_autostart", {{"enabled", 1}}, "set_autostart: argument 'enabled' must be a boolean"},
      {"paste_to_active_app", {}, "paste_to_active_app: missing argument 'text'"},
      {"paste_to_active_app", {{"text", nullptr}}, "paste_to_active_app: argument 'text' must be a string"},
      {"clipboard.write_text", {{"text", 5}}, "clipboard.write_text: argument 'text' must be a string"},
      {"clipboard.read_text", {}, "Unknown command: clipboard.read_text"},
      {"window.set_size", {{"width", 10}}, "window.set_size: missing argument 'height'"},
      {"window.set_size", {{"width", -5}, {"height", 10}}, "window.set_size: width and height"},
      {"window.set_background_color",
       {{"red", 256}, {"green", 0}, {"blue", 0}, {"alpha", 0}},
       "argument 'red' must be an integer from 0 to 255"},
      {"window.fly", {}, "Unknown command: window.fly"},
      {"store.drop_tables", {}, "store.drop_tables"},
      {"store.get_prompt", {{"id", "1"}}, "'id'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd + " " + c.args.dump());
    // Calls recorded earlier, by an earlier case for instance, would fail the emptiness check at
    // the end of the loop.
    platform_.clear_calls();
    auto answer = call("main", c.cmd, c.args);
    ASSERT_TRUE(answer.is_object());
    EXPECT_FALSE(answer["ok"].get<bool>());
    EXPECT_NE(answer["error"].get<std::string>().find(c.error_part), std::string::npos) << answer.dump();
    // A rejected call reaches no window or clipboard operation.
    EXPECT_TRUE(platform_.call_names().empty());
  }
}

TEST_F(BridgeTest, MalformedMessagesAreAnsweredOrDroppedWithoutHarm) {
  start();
  // An answer needs an integer id to go to, so a missing id, the string "7" and 1.5 all leave
  // nobody to answer. The 100000 open brackets also check that deep nesting does not exhaust the
  // parser's stack.
  const std::vector<std::string> dropped = {
      "", "{", "not json", "[]", "null", "42", R"({"cmd":"hide_spotlight"})", R"({"id":"7","cmd":"x"})",
      R"({"id":1.5,"cmd":"x"})", std::string(100000, '['), std::string("{\"id\":77,\"cmd\":\"\xff\xfe\"}"),
  };
  for (const auto& text : dropped) platform_.deliver_page_message("main", text);
  platform_.drain();
  // Only the invalid-UTF-8 one has a usable id: it is answered with the parser's complaint.
  auto sent = platform_.sent_messages();
  // The exact count shows that the other ten texts sent nothing.
  ASSERT_EQ(sent.size(), 1u);
  auto refused = nlohmann::json::parse(sent[0].second);
  EXPECT_EQ(refused["id"], 77);
  EXPECT_FALSE(refused["ok"].get<bool>());
  EXPECT_NE(refused["error"].get<std::string>().find("not valid JSON"), std::string::npos) << refused.dump();

  // Answerable but wrong: a missing command name, arguments that are not an object.
  platform_.deliver_page_message("main", R"({"id":900})");
  platform_.deliver_page_message("main", R"({"id":901,"cmd":"hide_spotlight","args":[1]})");
  platform_.drain();
  // The answer to id 77 is still in the list, so the two new answers are read from its end, in the
  // order the messages were delivered.
  sent = platform_.sent_messages();
  // Must stop the test here: with fewer than two entries, `size() - 2` below would wrap around.
  ASSERT_GE(sent.size(), 2u);
  auto first = nlohmann::json::parse(sent[sent.size() - 2].second);
  auto second = nlohmann::json::parse(sent.back().second);
  EXPECT_EQ(first["id"], 900);
  EXPECT_FALSE(first["ok"].get<bool>());
  EXPECT_EQ(second["id"], 901);
  EXPECT_EQ(second["error"], "hide_spotlight: arguments must be an object");

  // The bridge still works afterwards.
  EXPECT_TRUE(call("main", "hide_spotlight")["ok"].get<bool>());
}

TEST_F(BridgeTest, HostileMessagesAreAnsweredWithTheReason) {
  start();
  // Sends raw text and waits for the answer to `id`.
  auto send = [&](std::int64_t id, const std::string& text) -> nlohmann::json {
    platform_.deliver_page_message("main", text);
    // A missing answer ends as a test failure after 20 seconds instead of hanging the run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      platform_.drain();
      for (const auto& [to, sent] : platform_.sent_messages()) {
        auto message = nlohmann::json::parse(sent);
        // A message without an id reads as -1, which no case uses. The ids differ between cases,
        // so an older answer still in the list cannot be taken for this one.
        if (to == "main" && message.value("id", std::int64_t{-1}) == id) return message;
      }
      platform_.wait_for_task(std::chrono::milliseconds(50));
    }
    // The ASSERT macros return nothing and cannot be used in a lambda that returns JSON. The null
    // returned below then fails the caller's `is_object` check.
    ADD_FAILURE() << "no answer to id " << id;
    return nullptr;
  };
  // Inside a call these 100000 arrays sit in `args`, which sits in the message object, so the
  // reported depth is 100002.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  struct Case {
    const char* name;
    std::int64_t id;
    std::string text;
    std::string error_part;  // empty: the call succeeds
  };
  const std::vector<Case> cases = {
      {"deep arguments", 501, R"({"id":501,"cmd":"store.create_prompt","args":{"title":)" + deep + "}}",
       "nests 100002 levels deep, more than the limit of 32"},
      {"deep value before the id", 502, R"({"args":)" + deep + R"(,"cmd":"hide_spotlight","id":502})", "limit of 32"},
      {"larger than a message may be", 503,
       R"({"id":503,"cmd":"store.create_prompt","args":{"title":"t","body":")" + std::string(kMaxMessageBytes, 'x') +
           "\"}}",
       "more than the limit of 64 MiB"},
      {"lone surrogate in a title", 504,
       R"({"id":504,"cmd":"store.create_prompt","args":{"title":"x\ud800y","body":"b","collection_id":null}})", ""},
      {"broken text with a readable id", 505, R"({"id":505,"cmd":"store.create_prompt","args":{"title":)",
       "not valid JSON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = send(c.id, c.text);
    ASSERT_TRUE(answer.is_object());
    if (c.error_part.empty()) {
      EXPECT_TRUE(answer["ok"].get<bool>()) << answer.dump();
      continue;
    }
    EXPECT_FALSE(answer["ok"].get<bool>());
    EXPECT_NE(answer["error"].get<std::string>().find(c.error_part), std::string::npos) << answer.dump();
  }
  // The surrogate became U+FFFD, and nothing else was stored.
  auto listed = call("main", "store.list_prompts", {{"search", nullptr}, {"collection_id", nullptr}});
  ASSERT_TRUE(listed["ok"].get<bool>()) << listed.dump();
  ASSERT_EQ(listed["value"].size(), 1u);
  // EF BF BD is U+FFFD in UTF-8; the hex escape ends there because 'y' is not a hex digit.
  EXPECT_EQ(listed["value"][0]["title"], "x\xEF\xBF\xBDy");
}

// Store calls still queued when the application is torn down: the worker
// finishes them after the bridge is gone, and their answers are dropped.
TEST_F(BridgeTest, CallsQueuedAtTeardownNeitherCrashNorAnswer) {
  start();
  // Enough calls, each with a 4 KiB body, to keep the worker busy past the drain below.
  constexpr int kQueued = 200;
  for (int id = 1; id <= kQueued; ++id) {
    platform_.deliver_page_message(
        "main", nlohmann::json{{"id", id}, {"cmd", "store.create_prompt"},
                               {"args", {{"title", "t"}, {"body", std::string(4096, 'b')}, {"collection_id", nullptr}}}}
                    .dump());
  }
  platform_.drain();  // dispatched to the database worker
  const std::size_t answered_before = platform_.sent_messages().size();
  // A precondition of the test: with every call already answered, the teardown would have nothing
  // queued to deal with.
  ASSERT_LT(answered_before, static_cast<std::size_t>(kQueued)) << "the worker finished before the teardown";
  app_.reset();  // joins the worker, which finishes the queue
  platform_.drain();  // the answers it posted
  EXPECT_EQ(platform_.sent_messages().size(), answered_before);
}

TEST_F(BridgeTest, NullAnsweringCommandsAnswerNullEvenWhenNothingToDo) {
  start();
  for (const char* cmd : {"hide_spotlight", "notify_popover_hidden"}) {
    SCOPED_TRACE(cmd);
    auto answer = call("spotlight", cmd);
    EXPECT_TRUE(answer["ok"].get<bool>());
    EXPECT_TRUE(answer["value"].is_null());
  }
  EXPECT_FALSE(platform_.is_window_visible("spotlight"));
}

TEST_F(BridgeTest, StoreOperationsAnswerFromTheDatabase) {
  start();
  // The length is given because a string built from the bare literal would stop at the NUL:
  // "line", the line break, the NUL and "end" make 9 bytes. No collection is passed, which the
  // store accepts and reports as null.
  auto created = call("main", "store.create_prompt", {{"title", "It's \"quoted\""}, {"body", std::string("line\n\0end", 9)}});
  ASSERT_TRUE(created["ok"].get<bool>()) << created.dump();
  // Another window reads what "main" created, so both work on the same library.
  auto listed = call("popover", "store.list_prompts", nlohmann::json::object());
  ASSERT_TRUE(listed["ok"].get<bool>()) << listed.dump();
  ASSERT_EQ(listed["value"].size(), 1u);
  EXPECT_EQ(listed["value"][0]["id"], created["value"]);
  EXPECT_EQ(listed["value"][0]["title"], "It's \"quoted\"");
  EXPECT_EQ(listed["value"][0]["body"], std::string("line\n\0end", 9));
  EXPECT_TRUE(listed["value"][0]["collection_id"].is_null());
}

TEST_F(BridgeTest, WindowOperationsActOnTheCallingWindow) {
  start();
  EXPECT_EQ(call("popover", "window.label")["value"], "popover");
  // Window operations name no window: the one that sends the call is the target. A fractional size
  // is accepted and stored whole, here 900.4 as 900.
  ASSERT_TRUE(call("settings", "window.set_size", {{"width", 900.4}, {"height", 960}})["ok"].get<bool>());
  auto settings = platform_.window("settings");
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->width, 900);
  EXPECT_EQ(settings->height, 960);
  ASSERT_TRUE(call("main", "window.set_background_color",
                   {{"red", 250}, {"green", 250}, {"blue", 250}, {"alpha", 255}})["ok"]
                  .get<bool>());
  EXPECT_EQ(platform_.window("main")->background.red, 250);
  ASSERT_TRUE(call("main", "window.hide")["ok"].get<bool>());
  EXPECT_FALSE(platform_.is_window_visible("main"));
  ASSERT_TRUE(call("main", "clipboard.write_text", {{"text", "copied"}})["ok"].get<bool>());
  EXPECT_EQ(platform_.clipboard(), "copied");
  // Leaves `window.drawn` as the only call recorded, so that the count and the first entry below
  // belong to it.
  platform_.clear_calls();
  ASSERT_TRUE(call("spotlight", "window.drawn")["ok"].get<bool>());
  const auto calls = platform_.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].name, "note_page_drawn");
  EXPECT_EQ(calls[0].args, std::vector<std::string>{"spotlight"});
}

TEST_F(BridgeTest, FailingPlatformOperationIsAnsweredAsError) {
  start();
  // Makes the named platform operation fail with this text, which must reach the page unchanged.
  platform_.fail("minimize_window", "the window manager refused");
  auto answer = call("main", "window.minimize");
  EXPECT_FALSE(answer["ok"].get<bool>());
  EXPECT_EQ(answer["error"], "the window manager refused");
}

}  // namespace
}  // namespace corvella::testing
