/*
 * Turns the contents of a library into plain lines of text, so that two libraries can be compared
 * with one equality check. The row functions run a query, render it through a common helper and
 * return it in a fixed order. The file functions write, read and list what an import takes in or
 * an export leaves behind. The fixture methods fill the test's own library and open a second one
 * on first use, which then lasts for the rest of the test.
 */
#include "tests/portable/portable_test_support.h"

#include <algorithm>
#include <fstream>

#include "store/migrations.h"
#include "store/sql_service.h"

namespace corvella::store::portable::testing {
namespace {

// Renders each row as one line with " | " after every cell, the last included. NULL is written as
// "<null>", so it stays distinct from empty text.
std::vector<std::string> texts(Database& db, const std::string& sql) {
  std::vector<std::string> rows;
  ok(db.query(sql, {}, [&rows](const Row& row) {
    std::string line;
    for (int i = 0; i < row.size(); ++i) {
      line += row.is_null(i) ? std::string("<null>") : row.text(i);
      line += " | ";
    }
    rows.push_back(line);
  }));
  return rows;
}

}  // namespace

std::vector<std::string> prompt_rows(Database& db) {
  // The left join keeps prompts without a collection. The inner query sorts the tag names before
  // they are joined, so the order in which they were attached does not matter; a prompt without
  // tags gives NULL there.
  std::vector<std::string> rows = texts(
      db,
      "SELECT p.title, p.body, p.created_at, p.updated_at, p.last_copied_at, p.deleted_at, c.name, "
      "(SELECT group_concat(name, ',') FROM (SELECT t.name FROM prompt_tags pt JOIN tags t ON t.id = pt.tag_id "
      "WHERE pt.prompt_id = p.id ORDER BY t.name)) FROM prompts p LEFT JOIN collections c ON c.id = p.collection_id");
  std::ranges::sort(rows);
  return rows;
}

std::vector<std::string> collection_rows(Database& db) {
  std::vector<std::string> rows = texts(db, "SELECT name, created_at FROM collections");
  std::ranges::sort(rows);
  return rows;
}

std::vector<std::string> tag_rows(Database& db) { return texts(db, "SELECT name FROM tags ORDER BY name"); }

void write_text(const std::filesystem::path& file, const std::string& text) {
  // Binary mode keeps line ends as given, also on Windows, which tests of exact bodies rely on.
  std::ofstream out(file, std::ios::binary);
  out << text;
  if (!out) throw store::testing::StepFailed("cannot write " + file.string());
}

std::string read_text(const std::filesystem::path& file) {
  // A file that cannot be opened reads as empty text and raises no error.
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  // Walks the whole tree so that a nested entry is noticed. The expectation records the failure
  // and the walk goes on.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    EXPECT_EQ(entry.path().parent_path(), folder) << entry.path();
    names.push_back(entry.path().filename().string());
  }
  std::ranges::sort(names);
  return names;
}

Database& LibraryTest::other() {
  if (!other_) {
    // The folder must exist before the database is created in it. It is also the earlier member,
    // so on teardown the database is destroyed first and its folder after it.
    other_dir_.emplace();
    const auto file = ok(open_and_migrate(other_dir_->path(), kDatabaseUrl, migration_list()));
    other_.emplace(ok(Database::open(file)));
  }
  return *other_;
}

std::int64_t LibraryTest::prompt(const std::string& title, const std::string& body,
                                 std::optional<std::int64_t> collection, const std::vector<std::string>& tags) {
  const std::int64_t id = ok(store().create_prompt(title, body, collection));
  // Tags are created as needed, so prompts that use the same name share one tag.
  for (const std::string& tag : tags) ok(store().add_tag_to_prompt(id, ok(store().get_or_create_tag(tag))));
  return id;
}

// The second argument is pasted into the SQL as it is, which lets callers add a WHERE clause.
// COUNT gives exactly one row with one integer.
std::int64_t LibraryTest::rows(Database& db, const std::string& table) {
  auto result = ok(db.fetch_all("SELECT COUNT(*) FROM " + table));
  return std::get<std::int64_t>(result.at(0).at(0));
}

}  // namespace corvella::store::portable::testing
