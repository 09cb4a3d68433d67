// Shared pieces of the export, import and backup tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "store/portable/portable.h"
#include "tests/store/test_store.h"

namespace corvella::store::portable::testing {

using store::testing::error_of;
using store::testing::ok;
using corvella::testing::TempDir;

// Every prompt as text independent of ids, in a fixed order: title, body,
// times, trash, collection name and tag names.
std::vector<std::string> prompt_rows(Database& db);
// Collections (name and creation time) and tag names, sorted.
std::vector<std::string> collection_rows(Database& db);
std::vector<std::string> tag_rows(Database& db);

void write_text(const std::filesystem::path& file, const std::string& text);
std::string read_text(const std::filesystem::path& file);
// File names directly in a folder, sorted; anything deeper fails the test.
std::vector<std::string> names_in(const std::filesystem::path& folder);

// A migrated library in its own folder.
class LibraryTest : public store::testing::StoreTest {
 protected:
  // A second, empty library to import into.
  Database& other();
  std::int64_t prompt(const std::string& title, const std::string& body, std::optional<std::int64_t> collection = {},
                      const std::vector<std::string>& tags = {});
  std::int64_t rows(Database& db, const std::string& table);

 private:
  std::optional<TempDir> other_dir_;
  std::optional<Database> other_;
};

}  // namespace corvella::store::portable::testing
