// Ways to damage a library file the way disks and careless tools do, for the
// start-up tests of the store and the shell.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "store/connection_guard.h"

namespace corvella::testing {

// Writes garbage over the root page of `table`: the header stays valid, so
// SQLite opens the file, and only reading the table shows the damage.
inline void overwrite_root_page(const std::filesystem::path& file, const std::string& table) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  if (!store::guard_connection(db, false)) throw std::runtime_error("cannot guard the connection to " + file.string());
  sqlite3_stmt* statement = nullptr;
  long long root = 0;
  long long page_size = 0;
  const std::string sql = "SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM sqlite_master "
                          "WHERE type = 'table' AND name = '" + table + "'";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW) {
    root = sqlite3_column_int64(statement, 0);
    page_size = sqlite3_column_int64(statement, 1);
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  if (root < 2 || page_size <= 0) throw std::runtime_error("no root page for " + table + " in " + file.string());
  std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
  out.seekp((root - 1) * page_size);
  const std::string garbage(static_cast<std::size_t>(page_size), '\x5a');
  out.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
  if (!out) throw std::runtime_error("cannot overwrite page " + std::to_string(root) + " of " + file.string());
}

inline std::string bytes_of(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace corvella::testing
