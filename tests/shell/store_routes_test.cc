// The store's routes, JSON in and out, run on a store directly.
#include "shell/bridge/store_routes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "store/trim.h"
#include "tests/store/test_store.h"

namespace corvella::store::testing {
using corvella::DatabaseJob;
using corvella::Executor;
using corvella::Route;
using corvella::RouteTable;
using corvella::unknown_route;
namespace {

using Json = nlohmann::json;

// Calls the store's routes the way the page does, by name and with JSON, but runs the resulting
// job at once on the fixture's store. run() looks the route up, lets it read the arguments into a
// job and executes that job, so a refusal can come from any of these three steps. call() unwraps a
// success and refusal() an error. Tests of refused calls compare contents() from before and after
// to show that the tables are unchanged.
class StoreRoutesTest : public StoreTest {
 protected:
  StoreRoutesTest() { routes_.add(store_routes()); }

  // What the bridge does with a call once it knows the arguments are an object.
  Result<Json> run(std::string_view name, const Json& args) {
    // The prefix is added whatever the name holds, so a name that already has it is looked up as
    // "store.store." and refused. A NUL inside the name is kept.
    const std::string full = "store." + std::string(name);
    const Route* route = routes_.find(full);
    if (route == nullptr) return unknown_route(full);
    // The std::get below relies on this: a route for another executor may hold another kind of
    // job, and std::get would then throw.
    EXPECT_EQ(route->executor, Executor::database) << full;
    auto job = route->read(args);
    // Wrong arguments end here, before there is a job, so they cannot have touched the store.
    if (!job) return job.error();
    return std::get<DatabaseJob>(*job)(store());
  }
  Json call(std::string_view name, const Json& args) { return ok(run(name, args)); }
  std::string refusal(std::string_view name, const Json& args) { return error_of(run(name, args)); }
  // Everything the store holds, to show that a refused call wrote nothing.
  std::string contents() {
    std::string all;
    for (const char* table : {"prompts", "tags", "prompt_tags", "collections"}) {
      for (const auto& row : ok(db().fetch_all(std::string("SELECT * FROM ") + table))) {
        for (const Value& value : row) {
          // Values other than text and integers leave only the separator, so NULL and an empty
          // text look alike in the snapshot.
          if (const auto* text = std::get_if<std::string>(&value)) all += *text;
          if (const auto* number = std::get_if<std::int64_t>(&value)) all += std::to_string(*number);
          all += '|';
        }
      }
    }
    return all;
  }

  RouteTable routes_;
};

TEST_F(StoreRoutesTest, NamesAreTheStoreOperations) {
  std::set<std::string_view> names;
  for (std::string_view name : routes_.names()) {
    EXPECT_TRUE(name.starts_with("store.")) << name;
    // Cuts off the 6 characters of "store.". The set keeps the views after the loop, so the text
    // behind them must outlive the list that names() returned.
    names.insert(name.substr(6));
  }
  const std::set<std::string_view> expected = {"list_prompts",
                                               "list_prompt_rows",
                                               "list_trashed_prompt_rows",
                                               "count_summary",
                                               "get_prompt",
                                               "create_prompt",
                                               "update_prompt",
                                               "move_prompt_to_collection",
                                               "trash_prompt",
                                               "restore_prompt",
                                               "purge_prompt",
                                               "list_trashed_prompts",
                                               "count_trashed_prompts",
                                               "count_prompts",
                                               "mark_prompt_copied",
                                               "record_use",
                                               "reset_ranking",
                                               "list_versions",
                                               "restore_version",
                                               "mark_version",
                                               "list_prompt_tags",
                                               "list_tags_in_use",
                                               "search_tags",
                                               "get_or_create_tag",
                                               "add_tag_to_prompt",
                                               "remove_tag_from_prompt",
                                               "list_collections",
                                               "create_collection",
                                               "rename_collection",
                                               "delete_collection"};
  EXPECT_EQ(names, expected);
  // The set swallows duplicates. A name registered twice would pass the comparison above but make
  // this list 31 long instead of 30.
  EXPECT_EQ(routes_.names().size(), expected.size());
}

TEST_F(StoreRoutesTest, AWholeSessionThroughJson) {
  const Json collection = call("create_collection", {{"name", "  Work "}});
  ASSERT_TRUE(collection.is_number_integer());
  const Json id = call("create_prompt", {{"title", "Greeting"}, {"body", "Hello"}, {"collection_id", collection}});
  ASSERT_TRUE(id.is_number_integer());
  EXPECT_TRUE(
      call("create_prompt", {{"title", "Loose"}, {"body", ""}, {"collection_id", nullptr}}).is_number_integer());
  // On creation an absent collection and a null one mean the same: the prompt is in none. An
  // update tells the two apart.
  EXPECT_TRUE(call("create_prompt", {{"title", "Loose too"}, {"body", ""}}).is_number_integer());

  const Json prompt = call("get_prompt", {{"id", id}});
  EXPECT_EQ(prompt.at("title"), "Greeting");
  EXPECT_EQ(prompt.at("collection_id"), collection);
  EXPECT_TRUE(prompt.at("last_copied_at").is_null());
  // Reading a prompt that does not exist answers null and is no error, unlike changing one.
  EXPECT_TRUE(call("get_prompt", {{"id", 999}}).is_null());

  EXPECT_EQ(call("list_prompts", Json::object()).size(), 3u);
  // A null filter counts as not given, so the page can send every key each time.
  EXPECT_EQ(call("list_prompts", {{"search", nullptr}, {"collection_id", nullptr}, {"tag_ids", nullptr}}).size(), 3u);
  // The search ignores case, "hello" finding "Hello", and a listed prompt is the same full record
  // that get_prompt gives.
  EXPECT_EQ(call("list_prompts", {{"search", "hello"}, {"collection_id", collection}}), Json::array({prompt}));
  EXPECT_EQ(call("count_prompts", Json::object()), 3);
  EXPECT_EQ(call("count_prompts", {{"collection_id", collection}}), 1);

  const Json tag = call("get_or_create_tag", {{"name", "greeting"}});
  EXPECT_TRUE(call("add_tag_to_prompt", {{"prompt_id", id}, {"tag_id", tag}}).is_null());
  EXPECT_EQ(call("list_prompts", {{"tag_ids", Json::array({tag})}}).size(), 1u);
  // The first tag of a new store has id 1.
  EXPECT_EQ(call("list_prompt_tags", {{"prompt_id", id}}), Json::parse(R"([{"id": 1, "name": "greeting"}])"));
  EXPECT_EQ(call("list_tags_in_use", Json::object()).size(), 1u);
  EXPECT_EQ(call("search_tags", {{"text", "GREET"}}).size(), 1u);

  EXPECT_TRUE(call("mark_prompt_copied", {{"id", id}}).is_null());
  EXPECT_TRUE(call("get_prompt", {{"id", id}}).at("last_copied_at").is_string());
  EXPECT_TRUE(call("move_prompt_to_collection", {{"id", id}, {"collection_id", nullptr}}).is_null());
  EXPECT_TRUE(call("trash_prompt", {{"id", id}}).is_null());
  // Null in place of the arguments object is accepted by an operation that needs no argument; one
  // that needs some reports the first as missing.
  EXPECT_EQ(call("count_trashed_prompts", nullptr), 1);
  EXPECT_EQ(call("list_trashed_prompts", Json::object()).size(), 1u);
  EXPECT_TRUE(call("restore_prompt", {{"id", id}}).is_null());
  // Has to come before the purge, since a purged prompt refuses a change of its tags.
  EXPECT_TRUE(call("remove_tag_from_prompt", {{"prompt_id", id}, {"tag_id", tag}}).is_null());
  // The prompt was restored above, so this also shows that purging does not require it to be in
  // the trash first.
  EXPECT_TRUE(call("purge_prompt", {{"id", id}}).is_null());
  EXPECT_TRUE(call("rename_collection", {{"id", collection}, {"name", ""}}).is_null());
  // An empty name is replaced by a default one on renaming and is not refused.
  EXPECT_EQ(call("list_collections", Json::object()).at(0).at("name"), "New collection");
  EXPECT_TRUE(call("delete_collection", {{"id", collection}}).is_null());
  EXPECT_EQ(call("list_collections", Json::object()), Json::array());
}

// The light lists through JSON: the same prompts as the full list, the head
// in place of the body, the limit as given, and the sidebar's counts.
TEST_F(StoreRoutesTest, RowsLimitsAndCountSummaryThroughJson) {
  const Json work = call("create_collection", {{"name", "Work"}});
  const Json empty = call("create_collection", {{"name", "Empty"}});
  std::vector<Json> ids;
  for (int i = 0; i < 4; ++i) {
    // Prompts 0 to 2 go into the collection and prompt 3 into none. The body starts with two
    // spaces and a no-break space, which the head must not show.
    ids.push_back(call("create_prompt", {{"title", ""}, {"body", "  \u00a0body " + std::to_string(i)},
                                         {"collection_id", i < 3 ? work : Json(nullptr)}}));
  }
  // Prompts made within one second or across two would sort differently from run to run. With one
  // time for all, the higher id comes first.
  ok(db().execute("UPDATE prompts SET updated_at = '2024-01-01 00:00:00'"));  // a tie, broken by id
  call("trash_prompt", {{"id", ids[0]}});

  const Json prompts = call("list_prompts", {{"search", nullptr}, {"collection_id", work}, {"limit", nullptr}});
  const Json rows = call("list_prompt_rows", {{"search", nullptr}, {"collection_id", work}, {"tag_ids", nullptr}});
  ASSERT_EQ(prompts.size(), 2u);
  ASSERT_EQ(rows.size(), 2u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    Json expected = prompts[i];
    expected.erase("body");
    // Prompt 0 is in the trash, so row 0 is prompt 2 and row 1 is prompt 1. With exactly two rows
    // the unsigned subtraction stays above zero.
    expected["head"] = "body " + std::to_string(2 - i);
    EXPECT_EQ(rows[i], expected);
  }
  EXPECT_EQ(call("list_prompts", {{"limit", 1}}), Json::array({call("get_prompt", {{"id", ids[3]}})}));
  EXPECT_EQ(call("list_prompt_rows", {{"limit", 2}}).size(), 2u);
  EXPECT_EQ(call("list_prompt_rows", {{"search", "body 3"}}).at(0).at("id"), ids[3]);
  // Windows: live 3, 2, 1 (work 2, 1).
  const auto ids_in = [](const Json& listed) {
    Json found = Json::array();
    for (const Json& row : listed) found.push_back(row.at("id"));
    return found;
  };
  EXPECT_EQ(ids_in(call("list_prompt_rows", {{"limit", 1}, {"offset", 1}})), Json::array({ids[2]}));
  // The offset works without a limit and counts filtered rows: the collection lists 2, 1, and
  // skipping one leaves 1.
  EXPECT_EQ(ids_in(call("list_prompt_rows", {{"offset", 1}, {"collection_id", work}})), Json::array({ids[1]}));
  EXPECT_EQ(ids_in(call("list_prompt_rows", {{"limit", 2}, {"offset", 0}})), Json::array({ids[3], ids[2]}));
  // An offset at or past the end, here 3 of 3, gives an empty list and not an error.
  EXPECT_EQ(call("list_prompt_rows", {{"limit", 2}, {"offset", 3}}), Json::array());
  // After a listed row (all tied in time): the rows that follow it.
  const Json after_3 = {{"after_updated_at", "2024-01-01 00:00:00"}, {"after_id", ids[3]}};
  // The id has to go with the time: all the times are equal, so a comparison by time alone would
  // lose the tied rows or list prompt 3 again.
  EXPECT_EQ(ids_in(call("list_prompt_rows", after_3)), Json::array({ids[2], ids[1]}));
  Json one_after_3 = after_3;
  one_after_3["limit"] = 1;
  EXPECT_EQ(ids_in(call("list_prompt_rows", one_after_3)), Json::array({ids[2]}));

  const Json trashed = call("list_trashed_prompt_rows", Json::object());
  ASSERT_EQ(trashed.size(), 1u);
  EXPECT_EQ(trashed[0].at("id"), ids[0]);
  EXPECT_EQ(trashed[0].at("head"), "body 0");
  EXPECT_FALSE(trashed[0].contains("body"));
  EXPECT_EQ(call("list_trashed_prompt_rows", {{"limit", 1}, {"offset", 0}}), trashed);
  EXPECT_EQ(call("list_trashed_prompt_rows", {{"limit", nullptr}, {"offset", 1}}), Json::array());

  // Trashed prompts count only under "trash": 4 made less 1 gives 3, and "Work" has 2 of its 3. A
  // collection without prompts is still listed, with 0. The collections are not in order of
  // creation, since "Empty" was made second and comes first.
  const Json expected_counts = {{"all", 3},
                                {"trash", 1},
                                {"collections", {{{"id", empty}, {"count", 0}}, {{"id", work}, {"count", 2}}}}};
  EXPECT_EQ(call("count_summary", Json::object()), expected_counts);
}

TEST_F(StoreRoutesTest, UpdateCollectionAbsentNullOrId) {
  const Json first = call("create_collection", {{"name", "First"}});
  const Json second = call("create_collection", {{"name", "Second"}});
  struct Case {
    const char* name;
    Json collection_id;  // discarded: absent
    Json expected;
  };
  const Case cases[] = {
      {"absent keeps", Json::value_t::discarded, first},
      {"null takes out", nullptr, nullptr},
      {"id files", second, second},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new prompt for each case, filed under the first collection, so that no case sees what the
    // one before it left behind.
    const Json id = call("create_prompt", {{"title", "t"}, {"body", "b"}, {"collection_id", first}});
    Json args = {{"id", id}, {"title", "t2"}, {"body", "b2"}};
    // A discarded value is left out of the arguments altogether. Passing null instead would take
    // the prompt out of its collection, which is the second case.
    if (!c.collection_id.is_discarded()) args["collection_id"] = c.collection_id;
    EXPECT_TRUE(call("update_prompt", args).is_null());
    const Json prompt = call("get_prompt", {{"id", id}});
    EXPECT_EQ(prompt.at("collection_id"), c.expected);
    EXPECT_EQ(prompt.at("body"), "b2");
  }
}

// The editor's session token decides how many versions its saves keep.
TEST_F(StoreRoutesTest, VersionsThroughJson) {
  const Json id = call("create_prompt", {{"title", "t"}, {"body", "first"}});
  // A version holds the text that a save replaced. "second" stores "first" as version 1; "second!"
  // comes from the same session and stores nothing new; "third" comes from session b and stores
  // "second!" as version 2. The current text is not in the list.
  for (const char* body : {"second", "second!"}) {
    EXPECT_TRUE(call("update_prompt", {{"id", id}, {"title", "t"}, {"body", body}, {"session", "a"}}).is_null());
  }
  EXPECT_TRUE(call("update_prompt", {{"id", id}, {"title", "t"}, {"body", "third"}, {"session", "b"}}).is_null());
  Json versions = call("list_versions", {{"prompt_id", id}});
  ASSERT_EQ(versions.size(), 2u);
  // The newest version comes first, while numbers count up from the oldest.
  EXPECT_EQ(versions[0].at("number"), 2);
  EXPECT_EQ(versions[0].at("body"), "second!");
  EXPECT_EQ(versions[1].at("body"), "first");
  EXPECT_EQ(versions[1].at("cause"), "typing");
  EXPECT_TRUE(versions[1].at("mark").is_null());

  EXPECT_TRUE(call("mark_version", {{"prompt_id", id}, {"number", 1}, {"name", "the original"}}).is_null());
  // Restoring first keeps the text it replaces: "third" becomes version 3 with the cause
  // "restore", so a restore can itself be undone. Version 1 stays in the list with its mark.
  EXPECT_TRUE(call("restore_version", {{"prompt_id", id}, {"number", 1}}).is_null());
  EXPECT_EQ(call("get_prompt", {{"id", id}}).at("body"), "first");
  versions = call("list_versions", {{"prompt_id", id}});
  ASSERT_EQ(versions.size(), 3u);
  EXPECT_EQ(versions[0].at("body"), "third");
  EXPECT_EQ(versions[0].at("cause"), "restore");
  EXPECT_EQ(versions[2].at("mark"), "the original");
  // The arguments are well formed here and the store itself refuses, so the message has no
  // operation name in front. The next call fails while its arguments are read and does carry one.
  EXPECT_EQ(refusal("restore_version", {{"prompt_id", id}, {"number", 9}}), "The prompt has no such version (9)");
  EXPECT_EQ(refusal("mark_version", {{"prompt_id", id}}), "store.mark_version: missing argument 'number'");
}

// The page learns that what it changes is gone (purged in another window, or
// the library replaced), rather than a success that stored nothing.
TEST_F(StoreRoutesTest, ChangesOfAGonePromptOrCollectionAnswerSo) {
  const Json id = call("create_prompt", {{"title", "gone"}, {"body", "b"}});
  const Json tag = call("get_or_create_tag", {{"name", "t"}});
  EXPECT_TRUE(call("purge_prompt", {{"id", id}}).is_null());
  // Taken after the purge and after the tag was made, so only the refused calls lie between the
  // two snapshots.
  const std::string before = contents();
  const std::string gone(kPromptGoneMessage);
  struct Case {
    const char* name;
    Json args;
    std::string error;
  };
  // The tag still exists, so the error can only concern the prompt. Updating is tried with and
  // without a collection, and both must notice that no prompt was changed. Id 4242 was not given
  // to any collection.
  const Case cases[] = {
      {"update_prompt", {{"id", id}, {"title", "typed"}, {"body", "text"}}, gone},
      {"update_prompt", {{"id", id}, {"title", "typed"}, {"body", "text"}, {"collection_id", nullptr}}, gone},
      {"move_prompt_to_collection", {{"id", id}, {"collection_id", nullptr}}, gone},
      {"trash_prompt", {{"id", id}}, gone},
      {"restore_prompt", {{"id", id}}, gone},
      {"mark_prompt_copied", {{"id", id}}, gone},
      {"add_tag_to_prompt", {{"prompt_id", id}, {"tag_id", tag}}, gone},
      {"remove_tag_from_prompt", {{"prompt_id", id}, {"tag_id", tag}}, gone},
      {"rename_collection", {{"id", 4242}, {"name", "x"}}, std::string(kCollectionGoneMessage)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args.dump());
    EXPECT_EQ(refusal(c.name, c.args), c.error);
  }
  // A call that wrote before it found the prompt gone, for example a row in prompt_tags, would
  // show up here.
  EXPECT_EQ(contents(), before);
}

TEST_F(StoreRoutesTest, RefusedCallsNameOperationAndArgumentAndRunNothing) {
  // Gives the store something to lose; with empty tables a wrong deletion would go unnoticed.
  call("create_prompt", {{"title", "existing"}, {"body", "b"}});
  const std::string before = contents();
  struct Case {
    const char* name;
    Json args;
    const char* error;
  };
  // The name is checked first, then the arguments in a fixed order, and the first problem is the
  // one reported: update_prompt without an id names 'id' although its title is wrong too. The JSON
  // type decides and not the value, so 1.0 is no integer, and neither is an unsigned number too
  // large for 64 signed bits. The last two cases pass the reading and are refused by the store or
  // by SQLite, hence no operation name in their messages.
  const Case cases[] = {
      {"xyz", Json::object(), "Unknown store operation: store.xyz"},
      {"store.get_prompt", Json::object(), "Unknown store operation: store.store.get_prompt"},
      {"get_prompt", Json::object(), "store.get_prompt: missing argument 'id'"},
      {"get_prompt", nullptr, "store.get_prompt: missing argument 'id'"},
      {"get_prompt", {{"id", "1"}}, "store.get_prompt: argument 'id' must be an integer"},
      {"get_prompt", {{"id", 1.5}}, "store.get_prompt: argument 'id' must be an integer"},
      {"get_prompt", {{"id", 1.0}}, "store.get_prompt: argument 'id' must be an integer"},
      {"get_prompt", {{"id", 1e300}}, "store.get_prompt: argument 'id' must be an integer"},
      {"get_prompt",
       {{"id", std::numeric_limits<std::uint64_t>::max()}},
       "store.get_prompt: argument 'id' must be an integer"},
      {"get_prompt", {{"id", true}}, "store.get_prompt: argument 'id' must be an integer"},
      {"get_prompt", {{"id", nullptr}}, "store.get_prompt: argument 'id' must be an integer"},
      {"create_prompt", {{"title", "t"}}, "store.create_prompt: missing argument 'body'"},
      {"create_prompt", {{"title", 1}, {"body", "b"}}, "store.create_prompt: argument 'title' must be a string"},
      {"create_prompt",
       {{"title", "t"}, {"body", "b"}, {"collection_id", "3"}},
       "store.create_prompt: argument 'collection_id' must be an integer or null"},
      {"update_prompt",
       {{"id", 1}, {"title", "t"}, {"body", "b"}, {"collection_id", false}},
       "store.update_prompt: argument 'collection_id' must be an integer or null"},
      {"update_prompt", {{"title", 5}}, "store.update_prompt: missing argument 'id'"},
      {"list_prompts",
       {{"tag_ids", {1, "2"}}},
       "store.list_prompts: argument 'tag_ids' must be a list of integers or null"},
      {"list_prompts", {{"tag_ids", 1}}, "store.list_prompts: argument 'tag_ids' must be a list of integers or null"},
      {"list_prompts", {{"search", 5}}, "store.list_prompts: argument 'search' must be a string or null"},
      {"list_prompts",
       {{"limit", 0}},
       "store.list_prompts: argument 'limit' must be an integer of at least 1 or null"},
      {"list_prompts",
       {{"limit", -3}},
       "store.list_prompts: argument 'limit' must be an integer of at least 1 or null"},
      {"list_prompts",
       {{"limit", 8.5}},
       "store.list_prompts: argument 'limit' must be an integer of at least 1 or null"},
      {"list_prompt_rows",
       {{"limit", "8"}},
       "store.list_prompt_rows: argument 'limit' must be an integer of at least 1 or null"},
      {"list_prompt_rows",
       {{"search", "x"}, {"limit", 0}},
       "store.list_prompt_rows: argument 'limit' must be an integer of at least 1 or null"},
      {"list_prompt_rows",
       {{"tag_ids", "1"}, {"limit", 0}},
       "store.list_prompt_rows: argument 'tag_ids' must be a list of integers or null"},
      {"list_prompt_rows",
       {{"offset", -1}},
       "store.list_prompt_rows: argument 'offset' must be an integer of at least 0 or null"},
      {"list_prompt_rows",
       {{"after_id", 4}},
       "store.list_prompt_rows: arguments 'after_updated_at' and 'after_id' go together (a listed row's update "
       "time and id)"},
      {"list_prompt_rows",
       {{"after_updated_at", "2024-01-01 00:00:00"}, {"after_id", "4"}},
       "store.list_prompt_rows: argument 'after_id' must be an integer or null"},
      {"list_prompt_rows",
       {{"limit", 200}, {"offset", "200"}},
       "store.list_prompt_rows: argument 'offset' must be an integer of at least 0 or null"},
      {"list_trashed_prompt_rows",
       {{"limit", 0}},
       "store.list_trashed_prompt_rows: argument 'limit' must be an integer of at least 1 or null"},
      {"list_trashed_prompt_rows",
       {{"offset", 1.5}},
       "store.list_trashed_prompt_rows: argument 'offset' must be an integer of at least 0 or null"},
      {"count_prompts",
       {{"collection_id", 1.0}},
       "store.count_prompts: argument 'collection_id' must be an integer or null"},
      {"add_tag_to_prompt", {{"prompt_id", 1}}, "store.add_tag_to_prompt: missing argument 'tag_id'"},
      {"search_tags", Json::object(), "store.search_tags: missing argument 'text'"},
      {"rename_collection", {{"id", 1}}, "store.rename_collection: missing argument 'name'"},
      {"delete_collection", {{"id", -1.5}}, "store.delete_collection: argument 'id' must be an integer"},
      {"get_or_create_tag", {{"name", " \t "}}, "Tag name is empty"},
      {"create_prompt", {{"title", "t"}, {"body", "b"}, {"collection_id", 4242}}, "FOREIGN KEY constraint failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args.dump());
    EXPECT_EQ(refusal(c.name, c.args), c.error);
  }
  EXPECT_EQ(contents(), before);
}

TEST_F(StoreRoutesTest, NeverThrowsWhateverTheJson) {
  // The length is given because the text would otherwise end at its first NUL and be empty.
  const std::string nuls("\0\0x\0", 4);
  // Some of these cannot come from parsed JSON text, such as NaN, a discarded value and binary
  // data, but the routes take any Json object and must cope with them too.
  const Json odd_values[] = {
      nullptr,
      true,
      0,
      -1,
      std::numeric_limits<std::int64_t>::min(),
      std::numeric_limits<std::uint64_t>::max(),
      1.5,
      1e300,
      -1e300,
      std::nan(""),
      "",
      nuls,
      "'); DROP TABLE prompts;--",
      Json::array(),
      Json::array({1.5, nullptr}),
      Json::object(),
      Json::parse(R"({"a": [[[[{}]]]]})"),
      Json::value_t::discarded,
      Json::binary({1, 2, 3}),
  };
  const char* keys[] = {"id",        "title",  "body", "collection_id", "search", "tag_ids",
                        "prompt_id", "tag_id", "text", "name",          "limit"};
  // Every odd value is used twice: here as the whole of the arguments, and below as the value of
  // all the listed keys at once. That gives 2 * 19 = 38 sets for each operation.
  std::vector<Json> argument_sets(std::begin(odd_values), std::end(odd_values));
  for (const Json& value : odd_values) {
    Json every_key = Json::object();
    for (const char* key : keys) every_key[key] = value;
    argument_sets.push_back(every_key);
  }
  std::vector<std::string> names;
  for (std::string_view name : routes_.names()) names.emplace_back(name.substr(6));
  names.emplace_back("no_such_operation");
  // Twelve characters with a NUL in the middle. The lookup has to compare the full length and not
  // stop at "list".
  names.emplace_back(std::string_view("list\0prompts", 12));
  for (const std::string& name : names) {
    for (const Json& args : argument_sets) {
      // Success and refusal are equally fine here, so the result is dropped. Some of the calls do
      // change the store, which is why no snapshot is compared.
      EXPECT_NO_THROW((void)run(name, args)) << name << " " << args.dump();
    }
  }
  // The table still answers, so the SQL passed as text was not executed.
  EXPECT_TRUE(db().execute("SELECT COUNT(*) FROM prompts"));
}

TEST_F(StoreRoutesTest, TextsWithNulsAndSqlRoundTripThroughJson) {
  const Json texts = Json::parse(R"(["a\u0000b", "\u0000", "'); DROP TABLE prompts;--", "🦊 \"q\" \\ \n"])");
  for (const Json& text : texts) {
    SCOPED_TRACE(text.dump());
    const Json id = call("create_prompt", {{"title", text}, {"body", text}});
    const Json prompt = call("get_prompt", {{"id", id}});
    EXPECT_EQ(prompt.at("title"), text);
    EXPECT_EQ(prompt.at("body"), text);
    // Writes the answer out as JSON text and reads it back, so the escaping of NULs, quotes and
    // the emoji is covered as well.
    EXPECT_EQ(Json::parse(prompt.dump()).at("body"), text);
    const Json tag = call("get_or_create_tag", {{"name", text}});
    // Making a tag does not attach it to a prompt.
    EXPECT_EQ(call("list_prompt_tags", {{"prompt_id", id}}), Json::array());
    call("add_tag_to_prompt", {{"prompt_id", id}, {"tag_id", tag}});
    // Tag names are trimmed; the rest is kept.
    const std::string name(trim_white_space(text.get<std::string>()));
    EXPECT_EQ(call("list_prompt_tags", {{"prompt_id", id}}).at(0).at("name"), name);
  }
  // One prompt for each text, so none was dropped or merged.
  EXPECT_EQ(call("count_prompts", Json::object()), static_cast<std::int64_t>(texts.size()));
}

}  // namespace
}  // namespace corvella::store::testing

namespace corvella::store::testing {
namespace {

// Takes over the routes and helpers under a suite name of its own. GoogleTest gives each test a
// new fixture object, and the tests of the base class are not repeated here.
class SearchRoutesTest : public StoreRoutesTest {};

TEST_F(SearchRoutesTest, ListsCarryTheirMatchWhenAskedAndLearnFromUses) {
  const Json code = call("create_prompt", {{"title", "Code review"}, {"body", "Look at <b>this</b> diff."}});
  const Json unicode = call("create_prompt", {{"title", "Unicode check"}, {"body", ""}});
  const Json listed = call("list_prompts", {{"search", "code"}, {"limit", 8}, {"highlight", true}});
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["id"], code);
  // Marks are pairs of start and end, the end not included: "Code" is 0 to 4, and in "Unicode" the
  // match begins at 3 and ends at 7. A match at the start of the title ranks above one inside a
  // word.
  EXPECT_EQ(listed[0]["match"]["title"], Json::parse("[[0, 4]]"));
  EXPECT_EQ(listed[1]["match"]["title"], Json::parse("[[3, 7]]"));
  // Without asking, the records are as they always were.
  EXPECT_FALSE(call("list_prompt_rows", {{"search", "code"}})[0].contains("match"));
  const Json body = call("list_prompt_rows", {{"search", "this"}, {"highlight", true}});
  ASSERT_EQ(body.size(), 1u);
  EXPECT_EQ(body[0]["match"]["snippet"], "Look at <b>this</b> diff.");
  // Offsets count the characters of the snippet as given, markup included: "Look at " is 8 and
  // "<b>" 3 more, so "this" runs from 11 to 15. The snippet is the body's text without any
  // escaping.
  EXPECT_EQ(body[0]["match"]["snippet_marks"], Json::parse("[[11, 15]]"));

  // Ties the use to the search that led to it. "co" would by itself put "Code review" first, and
  // after this use the other prompt leads.
  call("record_use", {{"id", unicode}, {"kind", "paste"}, {"search", "co"}});
  EXPECT_EQ(call("list_prompts", {{"search", "co"}})[0]["id"], unicode);
  // By update time the later prompt leads as well, and a tie in time would go to its higher id.
  EXPECT_EQ(call("list_prompts", {{"search", "co"}, {"order", "updated"}})[0]["id"], unicode);
  call("reset_ranking", {{"id", unicode}});
  // With the recorded use forgotten, the text match alone decides again and the title that starts
  // with "co" is back in front.
  EXPECT_EQ(call("list_prompts", {{"search", "co"}})[0]["id"], code);
}

TEST_F(SearchRoutesTest, RefusesWhatItCannotDo) {
  const Json id = call("create_prompt", {{"title", "A"}, {"body", ""}});
  EXPECT_EQ(refusal("list_prompts", {{"order", "newest"}}),
            "store.list_prompts: argument 'order' must be \"updated\" or \"relevance\", not \"newest\"");
  EXPECT_EQ(refusal("record_use", {{"id", id}, {"kind", "print"}}),
            "store.record_use: argument 'kind' must be \"paste\" or \"copy\", not \"print\"");
  // The kind is valid, so the refusal concerns the id: using a prompt that does not exist is an
  // error and not ignored.
  EXPECT_EQ(refusal("record_use", {{"id", 999}, {"kind", "copy"}}), kPromptGoneMessage);
  // A search without an order is sorted by relevance, where a row's update time and id do not tell
  // its place. Such a list is continued with an offset; the pair works for lists in update order.
  EXPECT_EQ(refusal("list_prompt_rows", {{"search", "a"}, {"after_updated_at", "2024-01-01 00:00:00"},
                                         {"after_id", id}}),
            "A list by relevance is paged by the number of prompts skipped, not after a prompt");
}

}  // namespace
}  // namespace corvella::store::testing
