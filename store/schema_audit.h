// Whether a database's schema is exactly what Corvella's migrations made. A
// library file is data: a trigger, view, table or index another program put
// into it (or one of ours it rewrote) would run its author's SQL inside
// Corvella, so start-up and restore refuse such a file before using it.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "store/database.h"
#include "store/migration.h"

namespace corvella::store {

// One row of sqlite_master.
struct SchemaObject {
  std::string type;   // "table", "index", "view" or "trigger"
  std::string name;
  std::string table;  // tbl_name: the table an index or trigger belongs to
  std::string sql;    // white space folded to single spaces; empty for SQLite's own indexes
  // An object of ours by type and name whose table or definition differs.
  bool changed = false;
};

// The objects of the database's schema that the migrations it records would
// not have made, in the schema's order; empty when the schema is Corvella's
// own. What is expected is made by running those migrations of `list` in a
// database in memory; what SQLite adds by itself (automatic indexes,
// sqlite_sequence, the statistics tables of ANALYZE, the text index's shadow
// tables) counts as ours. A database that records a migration the list lacks,
// or one that failed, gets no verdict (empty): apply_migrations refuses it,
// naming the migration. Reads sqlite_master and, once it is known to be ours,
// the migration table; runs nothing the file defines.
Result<std::vector<SchemaObject>> foreign_schema_objects(Database& database, std::span<const Migration> list);

// "<holder> holds a trigger "evil" that Corvella did not create", naming up
// to three objects. `objects` is not empty.
std::string foreign_objects_message(std::string_view holder, const std::vector<SchemaObject>& objects);

}  // namespace corvella::store
