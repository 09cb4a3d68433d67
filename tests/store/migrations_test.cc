/*
 * Pins the migration list from two sides. The first test looks at the texts themselves: order,
 * version, description, length in bytes and first line. The second applies the list to an empty
 * directory and compares the schema that results with a full expected copy, read through the
 * sqlite3 command, which must be installed. A new migration needs a row in the first table and, if
 * it changes the schema, an entry in the second.
 */
#include "store/migrations.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "store/sql_service.h"
#include "tests/store/command_output.h"
#include "tests/store/test_store.h"

namespace corvella::store::testing {
namespace {

// The migrator records a SHA-384 digest of each text and refuses a database whose recorded digest
// differs, so even a changed space in an applied migration would lock existing users out. New
// schema changes belong in a new entry at the end.
TEST(MigrationList, TextsAreFixedByteForByte) {
  struct Case {
    std::int64_t version;
    std::string_view description;
    std::size_t bytes;
    std::string_view first_line;
  };
  // Rows stand in list order. The byte counts include line breaks and indentation. Entries 5 to 7
  // are a single line each, so their count is the length of the line shown: for version 6, 31
  // bytes up to the column name and 16 from there on make 47.
  const Case cases[] = {
      {1, "create_prompts", 324, "CREATE TABLE IF NOT EXISTS prompts ("},
      {2, "create_tags", 144, "CREATE TABLE IF NOT EXISTS tags ("},
      {3, "create_prompt_tags", 267, "CREATE TABLE IF NOT EXISTS prompt_tags ("},
      {4, "create_collections", 212, "CREATE TABLE IF NOT EXISTS collections ("},
      {5, "add_prompts_collection_id", 99,
       "ALTER TABLE prompts ADD COLUMN collection_id INTEGER REFERENCES collections(id) ON DELETE SET NULL;"},
      {6, "add_prompts_deleted_at", 47, "ALTER TABLE prompts ADD COLUMN deleted_at TEXT;"},
      {7, "add_prompts_last_copied_at", 51, "ALTER TABLE prompts ADD COLUMN last_copied_at TEXT;"},
      {8, "add_prompts_list_indexes", 324,
       "CREATE INDEX prompts_live_by_update ON prompts(updated_at DESC, id DESC) WHERE deleted_at IS NULL;"},
      {9, "add_prompts_text_index", 818,
       "CREATE VIRTUAL TABLE prompts_text USING fts5(title, body, content='prompts', content_rowid='id', "
       "tokenize='trigram', detail='none', columnsize=0);"},
      {10, "add_prompt_usage", 548, "CREATE TABLE prompt_uses ("},
      {11, "add_prompt_versions", 400, "CREATE TABLE prompt_versions ("},
  };
  const auto list = migration_list();
  // Must stop the test on a mismatch, because the loop below uses an index of the list to read the
  // case array, and a longer list would run past its end.
  ASSERT_EQ(list.size(), std::size(cases));
  for (std::size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(cases[i].description);
    EXPECT_EQ(list[i].version, cases[i].version);
    EXPECT_EQ(list[i].description, cases[i].description);
    // A length in bytes, so it also notices changes in whitespace below the first line.
    EXPECT_EQ(list[i].sql.size(), cases[i].bytes);
    // For a text without a line break find() returns npos, and substr() then gives the whole text.
    EXPECT_EQ(list[i].sql.substr(0, list[i].sql.find('\n')), cases[i].first_line);
    // The first four texts carry the indentation they were written with: their last line is twelve
    // spaces and the closing parenthesis. It counts towards the digest and has to stay. The later
    // texts are laid out differently.
    if (cases[i].version <= 4) {
      EXPECT_TRUE(list[i].sql.ends_with("\n            );"));
    }
  }
}

// The stored schema, read by SQLite's own command-line tool rather than by our code.
TEST(MigrationList, SchemaAsTheSqliteToolSeesIt) {
  // Some objects expected below have no statement in the list. SQLite makes sqlite_sequence for
  // AUTOINCREMENT, and an index named sqlite_autoindex_ for a UNIQUE or primary key constraint,
  // with NULL as its SQL. A column declared INTEGER PRIMARY KEY is the rowid itself and gets none,
  // so prompts has no such entry, while the BIGINT key of the migration table does.
  TempDir dir;
  // What comes back is the path of the database file, which the tool then opens in a process of
  // its own.
  const auto file = ok(open_and_migrate(dir.path(), kDatabaseUrl, migration_list()));
  // With -json the tool prints one array with an object per row. Names sort by byte value, where
  // the underscore comes before lower-case letters: _corvella_migrations is first, and prompt_tags
  // comes before prompts.
  const CommandOutput output = run_command("sqlite3 -json " + quoted(file.string()) +
                                           " 'SELECT type, name, sql FROM sqlite_master ORDER BY name'");
  // Stops here with the output of the tool, since after a failure there may be no JSON to parse.
  ASSERT_EQ(output.status, 0) << output.out;

  // SQLite keeps the text of a CREATE TABLE from the table name onwards, line breaks and spaces
  // included, but drops IF NOT EXISTS. The layout of the first four migrations, sixteen spaces
  // before a column and twelve before the end, therefore shows up in the stored schema.
  const std::string indent = "\n                ";
  const std::string close = "\n            )";
  // The order of entries matters, as JSON arrays are compared by position; the order of keys
  // within an entry does not. An inner list becomes an object because each of its elements is a
  // pair that starts with a string, and the outer one stays an array because its elements are
  // objects.
  const nlohmann::json expected = {
      {{"type", "table"},
       {"name", "_corvella_migrations"},
       {"sql",
        "CREATE TABLE _corvella_migrations (\n    version BIGINT PRIMARY KEY,\n    description TEXT NOT NULL,\n"
        "    installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,\n    success BOOLEAN NOT NULL,\n"
        "    checksum BLOB NOT NULL,\n    execution_time BIGINT NOT NULL\n)"}},
      {{"type", "table"},
       {"name", "collections"},
       {"sql", "CREATE TABLE collections (" + indent + "id INTEGER PRIMARY KEY AUTOINCREMENT," + indent +
                   "name TEXT NOT NULL," + indent + "created_at TEXT NOT NULL DEFAULT (datetime('now'))" + close}},
      {{"type", "table"},
       {"name", "prompt_tags"},
       {"sql", "CREATE TABLE prompt_tags (" + indent +
                   "prompt_id INTEGER NOT NULL REFERENCES prompts(id) ON DELETE CASCADE," + indent +
                   "tag_id INTEGER NOT NULL REFERENCES tags(id) ON DELETE CASCADE," + indent +
                   "PRIMARY KEY (prompt_id, tag_id)" + close}},
      // Uses and picks, which ranking learns from.
      {{"type", "table"},
       {"name", "prompt_uses"},
       {"sql", "CREATE TABLE prompt_uses (\n  id INTEGER PRIMARY KEY,\n"
               "  prompt_id INTEGER NOT NULL REFERENCES prompts(id) ON DELETE CASCADE,\n"
               "  kind TEXT NOT NULL CHECK (kind IN ('paste', 'copy')),\n"
               "  used_at TEXT NOT NULL DEFAULT (datetime('now'))\n)"}},
      {{"type", "index"},
       {"name", "prompt_uses_by_prompt"},
       {"sql", "CREATE INDEX prompt_uses_by_prompt ON prompt_uses(prompt_id, used_at)"}},
      // SQLite appends added columns just before the closing parenthesis.
      {{"type", "table"},
       {"name", "prompt_versions"},
       {"sql", "CREATE TABLE prompt_versions (\n"
               "  prompt_id INTEGER NOT NULL REFERENCES prompts(id) ON DELETE CASCADE,\n"
               "  number INTEGER NOT NULL,\n"
               "  title TEXT NOT NULL,\n"
               "  body TEXT NOT NULL,\n"
               "  saved_at TEXT NOT NULL,\n"
               "  replaced_at TEXT NOT NULL DEFAULT (datetime('now')),\n"
               "  cause TEXT NOT NULL CHECK (cause IN ('typing', 'restore', 'import', 'sync')),\n"
               "  session TEXT,\n"
               "  mark TEXT,\n"
               "  PRIMARY KEY (prompt_id, number)\n)"}},
      {{"type", "table"},
       {"name", "prompts"},
       {"sql", "CREATE TABLE prompts (" + indent + "id INTEGER PRIMARY KEY AUTOINCREMENT," + indent +
                   "title TEXT NOT NULL," + indent + "body TEXT NOT NULL DEFAULT ''," + indent +
                   "created_at TEXT NOT NULL DEFAULT (datetime('now'))," + indent +
                   "updated_at TEXT NOT NULL DEFAULT (datetime('now'))\n            , collection_id INTEGER "
                   "REFERENCES collections(id) ON DELETE SET NULL, deleted_at TEXT, last_copied_at TEXT)"}},
      {{"type", "index"},
       {"name", "prompts_live_by_collection"},
       {"sql", "CREATE INDEX prompts_live_by_collection ON prompts(collection_id, updated_at DESC, id DESC) "
               "WHERE deleted_at IS NULL"}},
      {{"type", "index"},
       {"name", "prompts_live_by_update"},
       {"sql", "CREATE INDEX prompts_live_by_update ON prompts(updated_at DESC, id DESC) WHERE deleted_at IS NULL"}},
      // The text index: its own tables, and the triggers that keep it.
      {{"type", "table"},
       {"name", "prompts_text"},
       {"sql", "CREATE VIRTUAL TABLE prompts_text USING fts5(title, body, content='prompts', content_rowid='id', "
               "tokenize='trigram', detail='none', columnsize=0)"}},
      {{"type", "table"},
       {"name", "prompts_text_config"},
       {"sql", "CREATE TABLE 'prompts_text_config'(k PRIMARY KEY, v) WITHOUT ROWID"}},
      {{"type", "table"},
       {"name", "prompts_text_data"},
       {"sql", "CREATE TABLE 'prompts_text_data'(id INTEGER PRIMARY KEY, block BLOB)"}},
      {{"type", "trigger"},
       {"name", "prompts_text_delete"},
       {"sql", "CREATE TRIGGER prompts_text_delete AFTER DELETE ON prompts BEGIN\n"
               "  INSERT INTO prompts_text(prompts_text, rowid, title, body) VALUES ('delete', old.id, old.title, "
               "old.body);\nEND"}},
      {{"type", "table"},
       {"name", "prompts_text_idx"},
       {"sql", "CREATE TABLE 'prompts_text_idx'(segid, term, pgno, PRIMARY KEY(segid, term)) WITHOUT ROWID"}},
      {{"type", "trigger"},
       {"name", "prompts_text_insert"},
       {"sql", "CREATE TRIGGER prompts_text_insert AFTER INSERT ON prompts BEGIN\n"
               "  INSERT INTO prompts_text(rowid, title, body) VALUES (new.id, new.title, new.body);\nEND"}},
      {{"type", "trigger"},
       {"name", "prompts_text_update"},
       {"sql", "CREATE TRIGGER prompts_text_update AFTER UPDATE OF title, body ON prompts BEGIN\n"
               "  INSERT INTO prompts_text(prompts_text, rowid, title, body) VALUES ('delete', old.id, old.title, "
               "old.body);\n"
               "  INSERT INTO prompts_text(rowid, title, body) VALUES (new.id, new.title, new.body);\nEND"}},
      {{"type", "index"},
       {"name", "prompts_trashed_by_deletion"},
       {"sql",
        "CREATE INDEX prompts_trashed_by_deletion ON prompts(deleted_at DESC, id DESC) WHERE deleted_at IS NOT NULL"}},
      {{"type", "table"},
       {"name", "search_picks"},
       {"sql", "CREATE TABLE search_picks (\n  search TEXT PRIMARY KEY,\n"
               "  prompt_id INTEGER NOT NULL REFERENCES prompts(id) ON DELETE CASCADE,\n"
               "  picked_at TEXT NOT NULL DEFAULT (datetime('now'))\n)"}},
      {{"type", "index"},
       {"name", "search_picks_by_prompt"},
       {"sql", "CREATE INDEX search_picks_by_prompt ON search_picks(prompt_id)"}},
      {{"type", "index"}, {"name", "sqlite_autoindex__corvella_migrations_1"}, {"sql", nullptr}},
      {{"type", "index"}, {"name", "sqlite_autoindex_prompt_tags_1"}, {"sql", nullptr}},
      {{"type", "index"}, {"name", "sqlite_autoindex_prompt_versions_1"}, {"sql", nullptr}},
      {{"type", "index"}, {"name", "sqlite_autoindex_search_picks_1"}, {"sql", nullptr}},
      {{"type", "index"}, {"name", "sqlite_autoindex_tags_1"}, {"sql", nullptr}},
      {{"type", "table"}, {"name", "sqlite_sequence"}, {"sql", "CREATE TABLE sqlite_sequence(name,seq)"}},
      {{"type", "table"},
       {"name", "tags"},
       {"sql", "CREATE TABLE tags (" + indent + "id INTEGER PRIMARY KEY AUTOINCREMENT," + indent +
                   "name TEXT NOT NULL UNIQUE" + close}},
  };
  // The comparison also fixes the tables FTS5 makes for itself. There is no content table, because
  // the text stays in prompts, and no docsize table, because columnsize is 0. An index over
  // outside content cannot look up old text once it has changed, so the triggers hand over the old
  // title and body with the 'delete' command before adding new ones. The update trigger names
  // title and body, so changes to other columns, such as deleted_at, leave the index alone.
  EXPECT_EQ(nlohmann::json::parse(output.out), expected);
}

}  // namespace
}  // namespace corvella::store::testing
