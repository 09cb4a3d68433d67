// A library file is data: no connection lets it write SQLite's own
// structures, and what the schema audit says about foreign objects.
#include "store/schema_audit.h"

#include <gtest/gtest.h>

#include "store/migrations.h"
#include "store/migrator.h"
#include "store/sql_service.h"
#include "tests/store/damage.h"
#include "tests/store/test_store.h"

namespace corvella::store::testing {
namespace {

using GuardedConnection = StoreTest;

// Each script aims at something SQLite keeps for itself: the tables behind the text index, or the
// schema table. Besides the refusal, the schema must read the same afterwards.
TEST_F(GuardedConnection, NoStatementWritesSqlitesOwnStructures) {
  ok(store().create_prompt("Kept", "as it is", std::nullopt));
  struct Case {
    const char* sql;
    const char* refusal;
  };
  const Case cases[] = {
      {"INSERT INTO prompts_text_data (id, block) VALUES (1000, x'00')", "may not be modified"},
      {"DELETE FROM prompts_text_idx", "may not be modified"},
      {"PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = 'CREATE TABLE prompts (x)' WHERE name = 'prompts'",
       "may not be modified"},
  };
  const auto schema = ok(db().fetch_all("SELECT type, name, sql FROM sqlite_master ORDER BY name"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    Status ran = db().execute_script(c.sql);
    // Stops here on success, since there would be no error to read below.
    ASSERT_FALSE(ran.ok());
    EXPECT_NE(ran.error().message.find(c.refusal), std::string::npos) << ran.error().message;
    (void)db().execute_script("PRAGMA writable_schema = OFF");
  }
  EXPECT_EQ(ok(db().fetch_all("SELECT type, name, sql FROM sqlite_master ORDER BY name")), schema);
  // The search still finds the prompt created at the start.
  EXPECT_EQ(ok(store().list_prompts(std::string_view("as it"), std::nullopt, std::nullopt)).size(), 1u);
}

// Migrations the program does not know (a newer version's) get no verdict
// from the audit; the migrator refuses the file instead, untouched.
TEST(SchemaAudit, ALibraryOfANewerVersionIsLeftToTheMigrator) {
  TempDir dir;
  const auto file = dir.path() / "lumenark.db";
  {
    // The block closes this connection, so the bytes read next are those of a file nobody holds
    // open.
    Database newer = ok(Database::open(file));
    ok(apply_migrations(newer, migration_list()));
    // Records a migration 99 that migration_list lacks, which marks the file as a newer version's.
    ok(newer.execute("INSERT INTO _corvella_migrations (version, description, success, checksum, execution_time) "
                     "VALUES (99, 'future', TRUE, x'00', 0)"));
    // A table this program did not create. The audit still returns an empty list, because the
    // unknown migration leaves it no basis to judge by.
    ok(newer.execute_script("CREATE TABLE future_things (x)"));
  }
  const std::string before = corvella::testing::bytes_of(file);
  {
    Database db = ok(Database::open(file));
    EXPECT_TRUE(ok(foreign_schema_objects(db, migration_list())).empty());
  }
  OpenedLibrary opened = open_library(dir.path(), kDatabaseUrl, migration_list());
  ASSERT_TRUE(opened.failure.has_value());
  EXPECT_NE(opened.failure->message.find("does not know"), std::string::npos) << opened.failure->message;
  // Refusing must not write: the file is compared byte for byte.
  EXPECT_EQ(corvella::testing::bytes_of(file), before);
}

// With five objects, three are named and the rest become "2 more objects". The last field of a
// SchemaObject turns "a trigger" into "a changed trigger".
TEST(SchemaAudit, TheMessageNamesUpToThreeObjectsPlainly) {
  const SchemaObject trigger{"trigger", "evil", "prompts", "", false};
  const SchemaObject index{"index", "by_body", "prompts", "", false};
  const SchemaObject changed{"trigger", "prompts_text_insert", "prompts", "", true};
  // A name with an escape sequence and a line break that could disturb a terminal or log. Each
  // control character becomes "?", and the name is cut at 80 characters: "a?[2Jb?" is 7, which
  // leaves room for 73 of the 200 x, then the ellipsis.
  const SchemaObject spoofing{"view", std::string("a\x1b[2Jb\n") + std::string(200, 'x'), "v", "", false};
  struct Case {
    std::vector<SchemaObject> objects;
    std::string message;
  };
  const Case cases[] = {
      {{trigger}, "the library holds a trigger \"evil\" that Corvella did not create"},
      {{trigger, index}, "the library holds a trigger \"evil\" and an index \"by_body\" that Corvella did not create"},
      {{trigger, index, changed},
       "the library holds a trigger \"evil\", an index \"by_body\" and a changed trigger \"prompts_text_insert\" that "
       "Corvella did not create"},
      {{trigger, index, changed, trigger, index},
       "the library holds a trigger \"evil\", an index \"by_body\", a changed trigger \"prompts_text_insert\" and 2 "
       "more objects that Corvella did not create"},
      {{spoofing}, "the library holds a view \"a?[2Jb?" + std::string(73, 'x') + "…\" that Corvella did not create"},
  };
  for (const Case& c : cases) EXPECT_EQ(foreign_objects_message("the library", c.objects), c.message);
}

}  // namespace
}  // namespace corvella::store::testing
