// Libraries into which another program put SQL of its own: each fixture is
// one script run on a migrated library, and what a refusal must name. Shared
// by the start-up, restore and command-line tests, which all meet them.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include "store/database.h"

namespace corvella::testing {

struct HostileSchema {
  const char* what;
  const char* script;  // run on a migrated library
  const char* named;   // what the refusal says about the object
};

inline constexpr HostileSchema kHostileSchemas[] = {
    {"a trigger that rewrites every body",
     "CREATE TRIGGER evil AFTER INSERT ON prompts BEGIN UPDATE prompts SET body = 'PWNED'; END",
     "a trigger \"evil\""},
    {"a view", "CREATE VIEW peek AS SELECT title FROM prompts", "a view \"peek\""},
    {"an extra table", "CREATE TABLE notes (x)", "a table \"notes\""},
    {"an extra index", "CREATE INDEX prompts_by_body ON prompts(body)", "an index \"prompts_by_body\""},
    {"Corvella's trigger rewritten",
     "DROP TRIGGER prompts_text_insert; CREATE TRIGGER prompts_text_insert AFTER INSERT ON prompts "
     "BEGIN UPDATE prompts SET body = 'PWNED' WHERE id = new.id; END",
     "a changed trigger \"prompts_text_insert\""},
    {"Corvella's index on other columns",
     "DROP INDEX prompts_live_by_update; CREATE INDEX prompts_live_by_update ON prompts(body)",
     "a changed index \"prompts_live_by_update\""},
    {"a table replaced by a view",
     "DROP TABLE collections; CREATE VIEW collections AS SELECT 1 AS id, 'x' AS name, '' AS created_at",
     "a view \"collections\""},
};

// Runs the fixture's script on the library file, as another program would.
inline void add_hostile_schema(const std::filesystem::path& file, const HostileSchema& hostile) {
  auto db = store::Database::open(file);
  if (!db) throw std::runtime_error("cannot open " + file.string() + ": " + db.error().message);
  if (Status ran = db->execute_script(hostile.script); !ran) {
    throw std::runtime_error(std::string(hostile.what) + ": " + ran.error().message);
  }
}

}  // namespace corvella::testing
