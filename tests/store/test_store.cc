/*
 * Prepares the migrated database the store tests share and lets them reach past the store with
 * plain SQL on the same connection, mostly to read counts or set time stamps.
 */
#include "tests/store/test_store.h"

#include "store/migrations.h"
#include "store/sql_service.h"

namespace corvella::store::testing {

std::vector<std::int64_t> ids_of(const std::vector<Prompt>& prompts) {
  std::vector<std::int64_t> ids;
  for (const Prompt& prompt : prompts) ids.push_back(prompt.id);
  return ids;
}

void StoreTest::SetUp() {
  // Each step needs the one before: migrate the file, open it, put the store over the connection.
  // The members go in reverse order, so the folder outlives the open database.
  file_ = ok(open_and_migrate(dir_.path(), kDatabaseUrl, migration_list()));
  database_.emplace(ok(Database::open(file_)));
  store_.emplace(*database_);
}

void StoreTest::set_updated_at(std::int64_t id, const std::string& when) {
  ok(db().execute("UPDATE prompts SET updated_at = ? WHERE id = ?", {std::string_view(when), id}));
}

void StoreTest::set_trashed(std::int64_t id, const std::string& when) {
  ok(db().execute("UPDATE prompts SET deleted_at = ?, updated_at = ? WHERE id = ?",
                  {std::string_view(when), std::string_view(when), id}));
}

// The first column must be an integer, as COUNT(*) gives; std::get throws on another type.
std::int64_t StoreTest::count(const std::string& sql) {
  auto rows = ok(db().fetch_all(sql));
  return std::get<std::int64_t>(rows.at(0).at(0));
}

std::string StoreTest::now() {
  auto rows = ok(db().fetch_all("SELECT datetime('now')"));
  return std::get<std::string>(rows.at(0).at(0));
}

}  // namespace corvella::store::testing
