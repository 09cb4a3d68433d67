// A create answers the id of the row it inserted, even when another writer
// adds a row right after it and before the answer is read.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "store/prompt_store.h"
#include "tests/store/test_store.h"

namespace corvella::store::testing {
namespace {

class CreateIdTest : public StoreTest {};

TEST_F(CreateIdTest, AnswersTheInsertedRowWhenAnotherWriterFollows) {
  struct Case {
    const char* name;
    const char* table;
    // The other writer's row, inserted by a trigger in the same statement: the
    // deterministic form of a second process writing between insert and read-back.
    const char* interloper;
    std::function<Result<std::int64_t>(PromptStore&)> create;
    const char* created_name_column;
    const char* created_name;
  };
  const std::vector<Case> cases = {
      {"prompt", "prompts", "INSERT INTO prompts (title, body) VALUES ('interloper', '')",
       [](PromptStore& s) { return s.create_prompt("mine", "body", std::nullopt); }, "title", "mine"},
      {"prompt in a collection", "prompts", "INSERT INTO prompts (title, body) VALUES ('interloper', '')",
       [](PromptStore& s) {
         auto collection = s.create_collection("box");
         if (!collection) return Result<std::int64_t>(collection.error());
         return s.create_prompt("mine in box", "body", *collection);
       },
       "title", "mine in box"},
      {"collection", "collections", "INSERT INTO collections (name) VALUES ('interloper')",
       [](PromptStore& s) { return s.create_collection("mine"); }, "name", "mine"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string column = c.created_name_column;
    {
      // Another connection to the same file, as another program would have.
      Database other = ok(Database::open(file()));
      ok(other.execute_script(std::string("DROP TRIGGER IF EXISTS interloper; CREATE TRIGGER interloper AFTER INSERT ON ") +
                              c.table + " WHEN NEW." + column + " <> 'interloper' BEGIN " + c.interloper + "; END;"));
    }
    const std::int64_t id = ok(c.create(store()));
    auto rows = ok(db().fetch_all(std::string("SELECT ") + column + " FROM " + c.table + " WHERE id = ?", {id}));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(std::get<std::string>(rows[0][0]), c.created_name);
    // The interloper really came after: the newest row is not ours.
    EXPECT_GT(count(std::string("SELECT MAX(id) FROM ") + c.table), id);
  }
}

}  // namespace
}  // namespace corvella::store::testing
