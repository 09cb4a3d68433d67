// The route table: the pages' list of names matches it, and the bridge runs
// each row on its executor, refusing bad calls before anything runs.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "shell/app/windows.h"
#include "shell/bridge/bridge.h"
#include "shell/bridge/updater_bridge.h"
#include "store/db_worker.h"
#include "tests/shell/shell_fixture.h"

namespace corvella::testing {
namespace {

using Json = nlohmann::json;

// The quoted names between `ROUTE_NAMES = [` and `] as const` in the pages' list.
std::set<std::string> page_route_names() {
  std::ifstream file(CORVELLA_ROUTES_TS);
  if (!file) throw std::runtime_error("cannot read " + std::string(CORVELLA_ROUTES_TS));
  std::stringstream text;
  text << file.rdbuf();
  const std::string all = text.str();
  const std::string open = "ROUTE_NAMES = [";
  const auto begin = all.find(open);
  // When the opening text is absent, `begin` is npos, and a search from npos finds nothing either,
  // so the check below covers both cases. Searching from `begin` also skips any `] as const` that
  // stands earlier in the file.
  const auto end = all.find("] as const", begin);
  if (begin == std::string::npos || end == std::string::npos) throw std::runtime_error("no ROUTE_NAMES list");
  std::set<std::string> names;
  std::istringstream lines(all.substr(begin + open.size(), end - begin - open.size()));
  for (std::string line; std::getline(lines, line);) {
    // One name per line: only the first quoted text of a line is taken, and a line without quotes
    // is passed over.
    const auto first = line.find_first_of("'\"");
    if (first == std::string::npos) continue;
    // The closing quote must be the same character as the opening one. For `  'a.b',` the quotes
    // are at 2 and 6, so three characters from 3 are kept: a.b.
    const auto last = line.find(line[first], first + 1);
    if (last == std::string::npos) throw std::runtime_error("unclosed name: " + line);
    names.insert(line.substr(first + 1, last - first - 1));
  }
  return names;
}

class RouteNamesTest : public ShellTest {};

TEST_F(RouteNamesTest, PagesListEveryNativeRouteAndNoOther) {
  start();
  std::set<std::string> native;
  // The names come as views; they are copied into strings so both sets hold the same type.
  for (std::string_view name : app_->routes().names()) native.emplace(name);
  const std::set<std::string> pages = page_route_names();
  // Two one-way checks instead of comparing the sets, so a failure names each stray route and the
  // side that lacks it.
  for (const auto& name : native) EXPECT_TRUE(pages.contains(name)) << "missing from ui/shared/routes.ts: " << name;
  for (const auto& name : pages) EXPECT_TRUE(native.contains(name)) << "no native route: " << name;
  // Two empty sets would pass both loops, so the table must also hold at least 41 names.
  EXPECT_GT(native.size(), 40u);
}

TEST(RouteTableTest, ANameDeclaredTwiceIsRefused) {
  const Route row = route<Executor::main_thread>(
      "x", no_arguments, [](NoArguments, const std::string&) -> CommandResult { return Json(nullptr); });
  RouteTable table;
  table.add({row});
  EXPECT_THROW(table.add({row}), std::logic_error);
}

struct Count {
  std::int64_t n;
};
// Runs before the handler: a missing or non-integer `n` becomes an error, and the handler is not
// called.
Result<Count> read_count(const ArgumentReader& args) { return read_into<Count>(args.integer("n")); }

// A bridge over test routes, one per executor, that record where they ran.
class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Answers go only to windows that exist.
    create_windows(platform_);
    ASSERT_TRUE(platform_.window("popover").has_value());
    auto worker = store::DbWorker::start(dir_.path() / "test.db");
    ASSERT_TRUE(worker.ok()) << worker.error().message;
    database_ = std::move(*worker);
    updater_ = std::make_unique<UpdaterBridge>(platform_, events_, updater::UpdaterConfig{}, nullptr);
    // What a handler receives depends on its executor: the caller's window label on the main
    // thread, the store on the database thread, and the updater bridge, label and a `Reply` for
    // the updater. The first two return their result; the updater one answers by calling `reply`.
    table_.add({
        route<Executor::main_thread>("t.main", read_count,
                                     [this](const Count& c, const std::string& label) -> CommandResult {
                                       ++runs_;
                                       ran_on_ = std::this_thread::get_id();
                                       return Json{{"n", c.n}, {"label", label}};
                                     }),
        route<Executor::database>("t.database", read_count,
                                  [this](const Count& c, store::PromptStore&) -> CommandResult {
                                    ++runs_;
                                    ran_on_ = std::this_thread::get_id();
                                    return Json(c.n);
                                  }),
        route<Executor::updater>("t.updater", read_count,
                                 [this](const Count& c, UpdaterBridge& updater, const std::string& label, Reply reply) {
                                   ++runs_;
                                   ran_on_ = std::this_thread::get_id();
                                   // `ours` compares addresses, showing that the handler got the
                                   // very bridge object handed to the `Bridge` constructor.
                                   reply(Json{{"n", c.n}, {"label", label}, {"ours", &updater == updater_.get()}});
                                 }),
        route<Executor::main_thread>(
            "t.throws", no_arguments,
            [](NoArguments, const std::string&) -> CommandResult { throw std::runtime_error("out of room"); }),
    });
  }
  void TearDown() override {
    // The updater and the database worker go first; the drain then runs what they left on the main
    // queue while the fixture's members still exist.
    updater_.reset();
    database_.reset();
    platform_.drain();
  }

  // Sends one call and answers the bridge's reply to it, draining the main queue until it comes.
  Json call(Bridge& bridge, const std::string& cmd, const Json& args, bool* answered_at_once = nullptr) {
    // Each call uses id 5, so the answer is recognised by the growth of the sent list, not by its
    // id.
    const auto before = platform_.sent_messages().size();
    bridge.handle_message("popover", Json{{"id", 5}, {"cmd", cmd}, {"args", args}}.dump());
    // Read before any drain, so true means the reply was sent inside `handle_message` itself.
    if (answered_at_once) *answered_at_once = platform_.sent_messages().size() > before;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (platform_.sent_messages().size() == before && std::chrono::steady_clock::now() < deadline) {
      platform_.wait_for_task(std::chrono::milliseconds(50));
      platform_.drain();
    }
    const auto sent = platform_.sent_messages();
    // A call without an answer in 30 s gives JSON null, which equals none of the replies the tests
    // expect.
    if (sent.size() == before) return nullptr;
    EXPECT_EQ(sent.back().first, "popover");
    return Json::parse(sent.back().second);
  }

  // Members are destroyed in reverse order, so the folder outlasts the database in it, and
  // `events_` must stay below the platform it is built from.
  TempDir dir_;
  platform::HeadlessPlatform platform_;
  Events events_{platform_};
  std::unique_ptr<store::DbWorker> database_;
  std::unique_ptr<UpdaterBridge> updater_;
  RouteTable table_;
  // Atomic because the database handler counts on the worker's thread. `ran_on_` is plain: the
  // handler writes it before its answer exists, and the tests read it after `call` returns.
  std::atomic<int> runs_ = 0;
  std::thread::id ran_on_;
};

TEST_F(DispatchTest, EachRouteRunsOnItsExecutor) {
  // The bridge gets raw pointers; the fixture keeps ownership of the worker and the updater.
  Bridge bridge(platform_, table_, database_.get(), updater_.get());
  const auto main_thread = std::this_thread::get_id();
  bool at_once = false;

  EXPECT_EQ(call(bridge, "t.main", {{"n", 1}}, &at_once),
            (Json{{"id", 5}, {"ok", true}, {"value", {{"n", 1}, {"label", "popover"}}}}));
  EXPECT_TRUE(at_once);
  EXPECT_EQ(ran_on_, main_thread);

  // The database answer comes back through the main queue, never at once.
  EXPECT_EQ(call(bridge, "t.database", {{"n", 2}}, &at_once), (Json{{"id", 5}, {"ok", true}, {"value", 2}}));
  EXPECT_FALSE(at_once);
  EXPECT_NE(ran_on_, main_thread);

  EXPECT_EQ(call(bridge, "t.updater", {{"n", 3}}),
            (Json{{"id", 5}, {"ok", true}, {"value", {{"n", 3}, {"label", "popover"}, {"ours", true}}}}));
  EXPECT_EQ(ran_on_, main_thread);
  EXPECT_EQ(runs_, 3);
}

TEST_F(DispatchTest, BadCallsAreRefusedBeforeAnythingRuns) {
  Bridge bridge(platform_, table_, database_.get(), updater_.get());
  // Null arguments count as an empty object, so they fail on the missing `n`, while an array is
  // refused for its type. Numbers are not converted: neither "2" nor 1.5 passes as an integer.
  const struct {
    const char* cmd;
    Json args;
    const char* error;
  } cases[] = {
      {"t.nothing", Json::object(), "Unknown command: t.nothing"},
      {"store.nothing", Json::object(), "Unknown store operation: store.nothing"},
      {"t.main", Json::array({1}), "t.main: arguments must be an object"},
      {"t.main", Json::object(), "t.main: missing argument 'n'"},
      {"t.main", nullptr, "t.main: missing argument 'n'"},
      {"t.database", {{"n", "2"}}, "t.database: argument 'n' must be an integer"},
      {"t.updater", {{"n", 1.5}}, "t.updater: argument 'n' must be an integer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cmd) + " " + c.args.dump());
    const Json reply = call(bridge, c.cmd, c.args);
    // The defaults are the wrong answers, so a reply lacking `ok` or `error` fails here too.
    EXPECT_EQ(reply.value("ok", true), false) << reply.dump();
    EXPECT_EQ(reply.value("error", ""), c.error);
  }
  EXPECT_EQ(runs_, 0);
}

TEST_F(DispatchTest, AMissingExecutorAnswersAsBefore) {
  Bridge bridge(platform_, table_, nullptr, nullptr);
  // The arguments are valid, so these errors come from the absent executor. The database route
  // remains known and says why it cannot run; the updater route answers like an unregistered name.
  EXPECT_EQ(call(bridge, "t.database", {{"n", 1}})["error"], "the database is not open");
  EXPECT_EQ(call(bridge, "t.updater", {{"n", 1}})["error"], "Unknown command: t.updater");
  EXPECT_EQ(runs_, 0);
}

TEST_F(DispatchTest, AHandlerThatThrowsIsAnsweredWithTheReason) {
  Bridge bridge(platform_, table_, database_.get(), updater_.get());
  // The exception does not escape the bridge: its text becomes the error, after the route's name.
  EXPECT_EQ(call(bridge, "t.throws", Json::object())["error"], "t.throws: out of room");
}

}  // namespace
}  // namespace corvella::testing
