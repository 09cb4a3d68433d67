#include "store/schema_audit.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <set>
#include <utility>

#include "store/migrator.h"

namespace corvella::store {
namespace {

using Key = std::pair<std::string, std::string>;  // type, name

// Every row of sqlite_master; reading it runs nothing the file defines.
constexpr std::string_view kSchema = "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY rowid";
constexpr std::string_view kRecorded = "SELECT version, success FROM _corvella_migrations";
// Tables a virtual table keeps its data in; SQLite creates and guards them.
constexpr std::string_view kShadowTables = "SELECT name FROM pragma_table_list WHERE schema = 'main' AND type = 'shadow'";

// Names shown in a message: quoted, without control characters, bounded.
constexpr std::size_t kShownNameBytes = 80;
constexpr std::size_t kObjectsNamed = 3;

std::string folded(std::string_view sql) {
  std::string text;
  text.reserve(sql.size());
  bool space = false;
  for (const char c : sql) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      space = true;
      continue;
    }
    if (space && !text.empty()) text += ' ';
    space = false;
    text += c;
  }
  return text;
}

Result<std::vector<SchemaObject>> schema_of(Database& database) {
  std::vector<SchemaObject> objects;
  Status read = database.query(kSchema, {}, [&objects](const Row& row) {
    objects.push_back({row.text(0), row.text(1), row.text(2), folded(row.text_view(3)), false});
  });
  if (!read) return Error{"cannot read the database's schema: " + read.error().message};
  return objects;
}

// SQLite's statistics tables, made by ANALYZE (by a user's own tool, say): they only guide the planner.
bool is_statistics_table(const SchemaObject& object) {
  return object.type == "table" &&
         (object.name == "sqlite_stat1" || object.name == "sqlite_stat2" || object.name == "sqlite_stat3" ||
          object.name == "sqlite_stat4");
}

// What the migrations make, by type and name, with the names of the shadow tables among them.
struct Expected {
  std::map<Key, SchemaObject> objects;
  std::set<std::string> shadow_tables;
};

Result<Expected> expected_schema(Database& built) {
  Result<std::vector<SchemaObject>> objects = schema_of(built);
  if (!objects) return objects.error();
  Expected expected;
  for (SchemaObject& object : *objects) {
    Key key{object.type, object.name};
    expected.objects.emplace(std::move(key), std::move(object));
  }
  Status shadows = built.query(kShadowTables, {}, [&expected](const Row& row) { expected.shadow_tables.insert(row.text(0)); });
  if (!shadows) return Error{"cannot list the text index's tables: " + shadows.error().message};
  return expected;
}

// Whether the file's object is the expected one. A shadow table's definition
// is the text index's own business and may change with SQLite's version;
// SQLite lets no statement write to it, so its name and type suffice.
bool matches(const SchemaObject& found, const Expected& expected, bool& changed) {
  changed = false;
  if (is_statistics_table(found)) return true;
  const auto ours = expected.objects.find({found.type, found.name});
  if (ours == expected.objects.end()) return false;
  if (found.type == "table" && expected.shadow_tables.contains(found.name)) return found.table == ours->second.table;
  changed = found.table != ours->second.table || found.sql != ours->second.sql;
  return !changed;
}

std::vector<SchemaObject> not_matching(const std::vector<SchemaObject>& found, const Expected& expected) {
  std::vector<SchemaObject> foreign;
  for (const SchemaObject& object : found) {
    bool changed = false;
    if (matches(object, expected, changed)) continue;
    SchemaObject reported = object;
    reported.changed = changed;
    foreign.push_back(std::move(reported));
  }
  return foreign;
}

std::string shown_name(std::string_view name) {
  std::string shown;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    shown += (byte < 0x20 || byte == 0x7f) ? '?' : c;
  }
  if (shown.size() > kShownNameBytes) {
    std::size_t end = kShownNameBytes;
    while (end > 0 && (static_cast<unsigned char>(shown[end]) & 0xc0) == 0x80) --end;  // not inside a character
    shown = shown.substr(0, end) + "…";
  }
  return "\"" + shown + "\"";
}

std::string described(const SchemaObject& object) {
  const std::string article = object.changed ? "a changed " : object.type == "index" ? "an " : "a ";
  return article + object.type + " " + shown_name(object.name);
}

}  // namespace

Result<std::vector<SchemaObject>> foreign_schema_objects(Database& database, std::span<const Migration> list) {
  Result<std::vector<SchemaObject>> found = schema_of(database);
  if (!found) return found.error();

  Result<Database> built = Database::open_in_memory();
  if (!built) return Error{"cannot make the expected schema: " + built.error().message};
  // First only the migration table, which must be ours before it is read.
  if (Status made = apply_migrations(*built, {}); !made) {
    return Error{"cannot make the expected schema: " + made.error().message};
  }
  Result<Expected> bare = expected_schema(*built);
  if (!bare) return bare.error();
  // Anything by the migration table's name must be that table, as made, before it is read.
  std::vector<SchemaObject> record;
  std::ranges::copy_if(*found, std::back_inserter(record),
                       [](const SchemaObject& object) { return object.name == kMigrationTable; });
  if (std::vector<SchemaObject> foreign = not_matching(record, *bare); !foreign.empty()) return foreign;
  const bool has_record = !record.empty();

  std::vector<Migration> applied;
  if (has_record) {
    bool judged = true;
    Status read = database.query(kRecorded, {}, [&](const Row& row) {
      const std::int64_t version = row.integer(0);
      const auto known = std::ranges::find(list, version, &Migration::version);
      if (known == list.end() || row.integer(1) == 0) {
        judged = false;
        return;
      }
      applied.push_back(*known);
    });
    if (!read) return Error{"cannot read the migration table: " + read.error().message};
    if (!judged) return std::vector<SchemaObject>{};
  }
  std::ranges::sort(applied, {}, &Migration::version);
  if (Status made = apply_migrations(*built, applied); !made) {
    return Error{"cannot make the expected schema: " + made.error().message};
  }
  Result<Expected> expected = expected_schema(*built);
  if (!expected) return expected.error();
  return not_matching(*found, *expected);
}

std::string foreign_objects_message(std::string_view holder, const std::vector<SchemaObject>& objects) {
  const std::size_t named = std::min(objects.size(), kObjectsNamed);
  std::string text = std::string(holder) + " holds ";
  for (std::size_t i = 0; i < named; ++i) {
    if (i > 0) text += (i + 1 == named && objects.size() == named) ? " and " : ", ";
    text += described(objects[i]);
  }
  if (objects.size() > named) text += " and " + std::to_string(objects.size() - named) + " more objects";
  return text + " that Corvella did not create";
}

}  // namespace corvella::store
