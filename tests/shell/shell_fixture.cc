#include "tests/shell/shell_fixture.h"

#include <sqlite3.h>

#include <chrono>
#include <random>
#include <thread>

#include "store/connection_guard.h"

namespace corvella::testing {

Environment environment_with(std::map<std::string, std::string> values) {
  return Environment{[values = std::move(values)](std::string_view name) -> std::optional<std::string> {
    auto it = values.find(std::string(name));
    if (it == values.end()) return std::nullopt;
    return it->second;
  }};
}

int count_rows(const std::filesystem::path& file, const char* sql) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  EXPECT_TRUE(store::guard_connection(db, false).ok());
  sqlite3_stmt* statement = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  int count = -1;
  if (sqlite3_step(statement) == SQLITE_ROW) count = sqlite3_column_int(statement, 0);
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return count;
}

ShellTest::ShellTest() { FORCE_QUIT.store(false); }

ShellTest::~ShellTest() {
  // A test that ends with a paste running lets it finish, so its calls do
  // not leak into the next test; the application then stops its workers.
  EXPECT_TRUE(wait_for_paste_workers());
  platform_.drain();
  app_.reset();
  // Answers posted while the workers stopped: their receivers are gone, so they run nothing.
  platform_.drain();
  FORCE_QUIT.store(false);
}

void ShellTest::start(const std::function<void(Application&)>& configure) {
  app_ = std::make_unique<Application>(platform_, environment_with({{"HOME", home_.path().string()}}));
  if (configure) configure(*app_);
  auto built = app_->build();
  ASSERT_TRUE(built.ok()) << built.error().message;
  platform_.start(app_->hooks());
  platform_.drain();
  platform_.clear_calls();
}

int ShellTest::send(const std::string& label, const std::string& cmd, const nlohmann::json& args) {
  const int id = next_id_++;
  platform_.deliver_page_message(label, nlohmann::json{{"id", id}, {"cmd", cmd}, {"args", args}}.dump());
  return id;
}

std::optional<nlohmann::json> ShellTest::answer_to(const std::string& label, int id) const {
  for (const auto& [to, text] : platform_.sent_messages()) {
    auto message = nlohmann::json::parse(text);
    if (to == label && message.contains("id") && message["id"] == id) return message;
  }
  return std::nullopt;
}

nlohmann::json ShellTest::call(const std::string& label, const std::string& cmd, const nlohmann::json& args) {
  const int id = send(label, cmd, args);
  // Store calls answer from the database thread through post_to_main.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    platform_.drain();
    if (auto answer = answer_to(label, id)) return *answer;
    platform_.wait_for_task(std::chrono::milliseconds(100));
  }
  ADD_FAILURE() << "no answer to " << cmd << " from " << label;
  return nullptr;
}

namespace {
// Short against the worker's own waits, so the poll adds little.
constexpr auto kPollInterval = std::chrono::milliseconds(5);
}  // namespace

bool ShellTest::wait_for_paste_workers() {
  if (!app_) return true;
  // Far above the worker's own 360 ms, for a loaded machine.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!app_->paste_worker().idle()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // A worker may wait for the main thread (the PRIMARY selection).
    platform_.drain();
    std::this_thread::sleep_for(kPollInterval);
  }
  return true;
}

std::vector<nlohmann::json> ShellTest::events_sent_to(const std::string& label) const {
  std::vector<nlohmann::json> events;
  for (const auto& [to, text] : platform_.sent_messages()) {
    auto message = nlohmann::json::parse(text);
    if (to == label && message.contains("event")) events.push_back(message);
  }
  return events;
}

}  // namespace corvella::testing
