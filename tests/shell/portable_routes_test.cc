// The import route as a page calls it: on the database worker, through the bridge.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "tests/shell/shell_fixture.h"

namespace corvella::testing {
namespace {

class PortableRoutesTest : public ShellTest {};

// A document the import cannot read is a skipped file with a reason a person
// can read, never the JSON library's exception text; a FIFO does not hold
// the worker, and the good file still lands.
TEST_F(PortableRoutesTest, ImportAnswersEachSkippedFileWithItsReason) {
  start();
  const std::filesystem::path huge = home_.path() / "huge.json";
  const std::filesystem::path fifo = home_.path() / "pipe.md";
  const std::filesystem::path good = home_.path() / "good.md";
  std::ofstream(huge) << R"({"format": "corvella-library", "version": 1, "prompts": [{"title": "T", "body": 1e999}]})";
  std::ofstream(good) << "---\ntitle: Good\n---\nfine";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  const nlohmann::json answer =
      call("main", "store.import_library", {{"paths", {huge.string(), fifo.string(), good.string()}}});
  ASSERT_TRUE(answer["ok"].get<bool>()) << answer.dump();
  const nlohmann::json expected = {
      {"added", 1},
      {"matched", 0},
      {"skipped",
       {{{"file", huge.string()}, {"reason", "a number on line 1, column 81 is too large: \"1e999\""}},
        {{"file", fifo.string()}, {"reason", "not a regular file but a named pipe (FIFO); nothing was read from it"}}}},
  };
  EXPECT_EQ(answer["value"], expected);
  const nlohmann::json listed = call("main", "store.list_prompts", {{"search", "fine"}, {"collection_id", nullptr}});
  ASSERT_TRUE(listed["ok"].get<bool>()) << listed.dump();
  EXPECT_EQ(listed["value"].size(), 1u);
}

}  // namespace
}  // namespace corvella::testing
