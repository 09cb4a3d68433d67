/*
 * Tests which earlier texts of a prompt the store keeps as it is edited, restored, marked and
 * aged. The table-driven test plays a list of steps on a new prompt, each step becoming store
 * calls or direct SQL on a time stamp, then compares the surviving version numbers, their bodies
 * and the prompt's current body with the row. The tests after it cover trash and purge, unknown
 * versions, title changes and marks, and a write that the database refuses.
 */
#include "store/versions.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "store/row_gone.h"
#include "tests/store/test_store.h"

namespace corvella::store::testing {
namespace {

// One step of an edit sequence on one prompt, created with the body "v0".
struct Step {
  enum Kind { edit, pause, restore, mark, sessions, age } kind;
  std::optional<std::string> session;  // edit: the editor's session (none: a writer without one)
  std::string body;                    // edit: the new body; mark: the name
  std::int64_t number = 0;             // restore, mark: the version; sessions: how many; age: the version
  int days = 0;                        // age: how many days before now its text was saved
};

Step edit(std::optional<std::string> session, std::string body) {
  return {Step::edit, std::move(session), std::move(body), 0, 0};
}
Step pause() { return {Step::pause, std::nullopt, {}, 0, 0}; }
Step restore(std::int64_t number) { return {Step::restore, std::nullopt, {}, number, 0}; }
Step mark(std::int64_t number, std::string name) { return {Step::mark, std::nullopt, std::move(name), number, 0}; }
// That many editing sessions, each leaving the body "s<i>".
Step sessions(std::int64_t count) { return {Step::sessions, std::nullopt, {}, count, 0}; }
Step age(std::int64_t number, int days) { return {Step::age, std::nullopt, {}, number, days}; }

struct Case {
  const char* name;
  std::vector<Step> steps;
  std::string kept;     // the kept version numbers, oldest first, runs as "a-b"
  std::string bodies;   // their bodies, oldest first, joined by "|"; empty: not checked
  std::string current;  // the prompt's body at the end
};

// A failing case is named, not dumped as bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Walks the list from its end, so numbers rise, and stretches a run while the next newer version
// is exactly one higher. Versions 5, 3, 2 start at 2, take in 3, stop because 5 is not 4, and give
// "2-3,5".
std::string runs(const std::vector<Version>& newest_first) {
  std::string out;
  // The test reads i before lowering it, so index 0 is still visited and an empty list yields an
  // empty string, although the index is unsigned.
  for (std::size_t i = newest_first.size(); i-- > 0;) {
    const std::int64_t start = newest_first[i].number;
    std::int64_t end = start;
    while (i > 0 && newest_first[i - 1].number == end + 1) end = newest_first[--i].number;
    if (!out.empty()) out += ",";
    out += std::to_string(start);
    if (end != start) out += "-" + std::to_string(end);
  }
  return out;
}

std::string bodies(const std::vector<Version>& newest_first) {
  std::string out;
  for (auto it = newest_first.rbegin(); it != newest_first.rend(); ++it) out += (out.empty() ? "" : "|") + it->body;
  return out;
}

class VersionsTest : public StoreTest, public ::testing::WithParamInterface<Case> {
 protected:
  void run(std::int64_t id, const Step& step) {
    switch (step.kind) {
      case Step::edit: {
        std::optional<std::string_view> session;
        // The view points into the step's own string, which the case holds for the whole test.
        if (step.session) session = *step.session;
        ok(store().update_prompt(id, "Title", step.body, CollectionUpdate::keep(), session));
        return;
      }
      case Step::pause:  // the last save long enough ago to end the session
        // Moves back just the prompt's updated_at, with SQLite writing the stamp so that it has
        // the text form of datetime. The text and its versions stay as they are.
        set_updated_at(id, std::get<std::string>(ok(db().fetch_all("SELECT datetime('now', '-6 minutes')")).at(0).at(0)));
        return;
      case Step::restore:
        ok(store().restore_version(id, step.number));
        return;
      case Step::mark:
        ok(store().mark_version(id, step.number, step.body));
        return;
      case Step::sessions:
        // Each save has a session of its own, so each keeps the text before it: after "v0", three
        // sessions keep v0, s1 and s2 as versions 1-3 and leave s3 current. A second run starts at
        // bulk1 again, which counts as new because the last editor was another one; two runs of a
        // single session would repeat both session and text.
        for (std::int64_t i = 1; i <= step.number; ++i) {
          const std::string session = "bulk" + std::to_string(i);
          ok(store().update_prompt(id, "Title", "s" + std::to_string(i), CollectionUpdate::keep(), session));
        }
        return;
      case Step::age:
        // The number must belong to a version still kept at this point, since an UPDATE that
        // matches no row succeeds without a word. The string behind the view lives until the
        // statement ends, so it outlasts the call.
        ok(db().execute("UPDATE prompt_versions SET saved_at = datetime('now', ?) WHERE prompt_id = ? AND number = ?",
                        {std::string_view("-" + std::to_string(step.days) + " days"), id, step.number}));
        return;
    }
  }
};

TEST_P(VersionsTest, KeepsTheVersionsOfAnEditSequence) {
  const Case& c = GetParam();
  const std::int64_t id = ok(store().create_prompt("Title", "v0", std::nullopt));
  for (const Step& step : c.steps) run(id, step);
  const std::vector<Version> kept = ok(store().list_versions(id));
  EXPECT_EQ(runs(kept), c.kept);
  if (!c.bodies.empty()) {
    EXPECT_EQ(bodies(kept), c.bodies);
  }
  EXPECT_EQ(ok(store().get_prompt(id))->body, c.current);
}

// A version holds the text from before a change, and numbers are not used again after old versions
// go. Sixty sessions thus leave 11-60. In the last row five more make 65, and the newest fifty are
// 16-65. Below those, 12 stays as the newest of its day while 11 goes, 13 stays at 89 days, 14
// goes at 91, and 15 stays at 200 days because it is marked: "12-13,15-65".
INSTANTIATE_TEST_SUITE_P(
    EditSequences, VersionsTest,
    ::testing::Values(
        Case{"OneSessionOneVersion", {edit("a", "x"), edit("a", "xy"), edit("a", "xyz")}, "1", "v0", "xyz"},
        Case{"LeavingThePromptEndsTheSession", {edit("a", "x"), edit("a", "xy"), edit("b", "xyz")}, "1-2", "v0|xy",
             "xyz"},
        Case{"APauseEndsTheSession", {edit("a", "x"), pause(), edit("a", "xy")}, "1-2", "v0|x", "xy"},
        Case{"ThreeSessions", {edit("a", "x"), edit("b", "y"), edit("c", "z")}, "1-3", "v0|x|y", "z"},
        Case{"NoSessionEveryChange", {edit(std::nullopt, "x"), edit(std::nullopt, "y")}, "1-2", "v0|x", "y"},
        Case{"UnchangedTextKeepsNothing", {edit("a", "v0"), edit("b", "v0")}, "", "", "v0"},
        Case{"RestoreKeepsTheTextItReplaces",
             {edit("a", "x"), edit("b", "y"), restore(1)}, "1-3", "v0|x|y", "v0"},
        // After a restore the same editor session starts afresh, so the restored text is kept too.
        Case{"TypingAfterARestoreKeepsTheRestoredText",
             {edit("a", "x"), restore(1), edit("a", "v0!")}, "1-3", "v0|x|v0", "v0!"},
        Case{"RestoringTheCurrentTextKeepsNothing", {edit("a", "x"), edit("b", "v0"), restore(1)}, "1-2", "v0|x", "v0"},
        Case{"TheNewestFiftyAreKept", {sessions(60)}, "11-60", "", "s60"},
        Case{"MarkedVersionsAreNeverDropped", {sessions(3), mark(2, "works best"), sessions(60)}, "2,14-63", "",
             "s60"},
        // The newest version of each of the last 90 days stays; older days go.
        Case{"OnePerDayForNinetyDays",
             {sessions(60), age(11, 3), age(12, 3), age(13, 89), age(14, 91), age(15, 200), mark(15, "kept"),
              sessions(5)},
             "12-13,15-65", "", "s5"}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

// Trashing leaves the versions readable, and a purge deletes their rows. Listing them afterwards
// fails with the gone message instead of answering an empty list.
TEST_F(StoreTest, VersionsOutliveTheTrashAndGoWithAPurge) {
  const std::int64_t id = ok(store().create_prompt("Title", "v0", std::nullopt));
  ok(store().update_prompt(id, "Title", "v1", CollectionUpdate::keep(), "a"));
  ok(store().trash_prompt(id));
  EXPECT_EQ(ok(store().list_versions(id)).size(), 1u);
  ok(store().restore_prompt(id));
  EXPECT_EQ(ok(store().list_versions(id)).size(), 1u);
  ok(store().purge_prompt(id));
  EXPECT_EQ(count("SELECT COUNT(*) FROM prompt_versions"), 0);
  EXPECT_EQ(error_of(store().list_versions(id)), kPromptGoneMessage);
}

TEST_F(StoreTest, UnknownVersionsAreRefusedByNumber) {
  const std::int64_t id = ok(store().create_prompt("Title", "v0", std::nullopt));
  ok(store().update_prompt(id, "Title", "v1", CollectionUpdate::keep(), "a"));
  EXPECT_EQ(error_of(store().get_version(id, 7)), "The prompt has no such version (7)");
  // error_of takes a Result, so the error of the returned Status is put into a Result<int> first.
  EXPECT_EQ(error_of(Result<int>(store().restore_version(id, 7).error())), "The prompt has no such version (7)");
  // No prompt has this id, and that is reported before the question of the version comes up.
  EXPECT_EQ(error_of(store().get_version(id + 1, 1)), kPromptGoneMessage);
  EXPECT_EQ(ok(store().get_prompt(id))->body, "v1");
}

// The body stays "same", so the new title by itself causes the version, which holds the old title.
// A mark is trimmed before it is stored, and one of white space alone clears the mark.
TEST_F(StoreTest, ATitleChangeAloneKeepsAVersionAndAMarkCanBeCleared) {
  const std::int64_t id = ok(store().create_prompt("Old title", "same", std::nullopt));
  ok(store().update_prompt(id, "New title", "same", CollectionUpdate::keep(), "a"));
  ok(store().mark_version(id, 1, "  first draft  "));
  Version first = ok(store().get_version(id, 1));
  EXPECT_EQ(first.title, "Old title");
  EXPECT_EQ(first.mark, "first draft");
  EXPECT_EQ(first.cause, VersionCause::typing);
  ok(store().mark_version(id, 1, "   "));
  EXPECT_EQ(ok(store().get_version(id, 1)).mark, std::nullopt);
}

// The change and the version it keeps land together or not at all.
TEST_F(StoreTest, AChangeOfAGonePromptKeepsNoVersion) {
  // The trigger makes SQLite abort the update of the body, so the store fails in the middle of its
  // work. No version may remain from that attempt.
  const std::int64_t id = ok(store().create_prompt("Title", "v0", std::nullopt));
  ok(db().execute("CREATE TEMP TRIGGER refuse BEFORE UPDATE OF body ON prompts BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  EXPECT_NE(store().update_prompt(id, "Title", "v1", CollectionUpdate::keep(), "a").error().message.find("refused"),
            std::string::npos);
  EXPECT_EQ(count("SELECT COUNT(*) FROM prompt_versions"), 0);
  // True means no transaction is open: the failed update has ended its own.
  EXPECT_TRUE(db().in_autocommit());
}

}  // namespace
}  // namespace corvella::store::testing
