#include "store/migrations.h"

#include <array>

namespace corvella::store {
namespace {

// The layout inside these texts (line breaks, the 16- and 12-space indents, no
// final line break) is part of their checksums: never reformat them.
constexpr std::array<Migration, 11> kMigrations = {{
    {1, "create_prompts",
     "CREATE TABLE IF NOT EXISTS prompts (\n"
     "                id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
     "                title TEXT NOT NULL,\n"
     "                body TEXT NOT NULL DEFAULT '',\n"
     "                created_at TEXT NOT NULL DEFAULT (datetime('now')),\n"
     "                updated_at TEXT NOT NULL DEFAULT (datetime('now'))\n"
     "            );"},
    {2, "create_tags",
     "CREATE TABLE IF NOT EXISTS tags (\n"
     "                id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
     "                name TEXT NOT NULL UNIQUE\n"
     "            );"},
    {3, "create_prompt_tags",
     "CREATE TABLE IF NOT EXISTS prompt_tags (\n"
     "                prompt_id INTEGER NOT NULL REFERENCES prompts(id) ON DELETE CASCADE,\n"
     "                tag_id INTEGER NOT NULL REFERENCES tags(id) ON DELETE CASCADE,\n"
     "                PRIMARY KEY (prompt_id, tag_id)\n"
     "            );"},
    {4, "create_collections",
     "CREATE TABLE IF NOT EXISTS collections (\n"
     "                id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
     "                name TEXT NOT NULL,\n"
     "                created_at TEXT NOT NULL DEFAULT (datetime('now'))\n"
     "            );"},
    {5, "add_prompts_collection_id",
     "ALTER TABLE prompts ADD COLUMN collection_id INTEGER REFERENCES collections(id) ON DELETE SET NULL;"},
    {6, "add_prompts_deleted_at", "ALTER TABLE prompts ADD COLUMN deleted_at TEXT;"},
    {7, "add_prompts_last_copied_at", "ALTER TABLE prompts ADD COLUMN last_copied_at TEXT;"},
    // The lists' orders, so a list with a limit reads only its first rows and
    // no list sorts; the live ones also serve the counts.
    {8, "add_prompts_list_indexes",
     "CREATE INDEX prompts_live_by_update ON prompts(updated_at DESC, id DESC) WHERE deleted_at IS NULL;\n"
     "CREATE INDEX prompts_live_by_collection ON prompts(collection_id, updated_at DESC, id DESC)"
     " WHERE deleted_at IS NULL;\n"
     "CREATE INDEX prompts_trashed_by_deletion ON prompts(deleted_at DESC, id DESC) WHERE deleted_at IS NOT NULL;"},
    // Every run of three characters of each title and body, case folded, so a
    // search reads only the rows that can match. It keeps no copy of the text
    // and no positions: about a third of the text's size.
    {9, "add_prompts_text_index",
     "CREATE VIRTUAL TABLE prompts_text USING fts5(title, body, content='prompts', content_rowid='id',"
     " tokenize='trigram', detail='none', columnsize=0);\n"
     "INSERT INTO prompts_text(prompts_text) VALUES ('rebuild');\n"
     "CREATE TRIGGER prompts_text_insert AFTER INSERT ON prompts BEGIN\n"
     "  INSERT INTO prompts_text(rowid, title, body) VALUES (new.id, new.title, new.body);\n"
     "END;\n"
     "CREATE TRIGGER prompts_text_delete AFTER DELETE ON prompts BEGIN\n"
     "  INSERT INTO prompts_text(prompts_text, rowid, title, body) VALUES ('delete', old.id, old.title, old.body);\n"
     "END;\n"
     "CREATE TRIGGER prompts_text_update AFTER UPDATE OF title, body ON prompts BEGIN\n"
     "  INSERT INTO prompts_text(prompts_text, rowid, title, body) VALUES ('delete', old.id, old.title, old.body);\n"
     "  INSERT INTO prompts_text(rowid, title, body) VALUES (new.id, new.title, new.body);\n"
     "END;"},
    // Each paste and copy, and the prompt last picked for each search: what
    // ranking learns from. Kept on this machine only: no export reads them.
    {10, "add_prompt_usage",
     "CREATE TABLE prompt_uses (\n"
     "  id INTEGER PRIMARY KEY,\n"
     "  prompt_id INTEGER NOT NULL REFERENCES prompts(id) ON DELETE CASCADE,\n"
     "  kind TEXT NOT NULL CHECK (kind IN ('paste', 'copy')),\n"
     "  used_at TEXT NOT NULL DEFAULT (datetime('now'))\n"
     ");\n"
     "CREATE INDEX prompt_uses_by_prompt ON prompt_uses(prompt_id, used_at);\n"
     "CREATE TABLE search_picks (\n"
     "  search TEXT PRIMARY KEY,\n"
     "  prompt_id INTEGER NOT NULL REFERENCES prompts(id) ON DELETE CASCADE,\n"
     "  picked_at TEXT NOT NULL DEFAULT (datetime('now'))\n"
     ");\n"
     "CREATE INDEX search_picks_by_prompt ON search_picks(prompt_id);"},
    // Each prompt's earlier titles and bodies (versions.h), numbered per prompt.
    {11, "add_prompt_versions",
     "CREATE TABLE prompt_versions (\n"
     "  prompt_id INTEGER NOT NULL REFERENCES prompts(id) ON DELETE CASCADE,\n"
     "  number INTEGER NOT NULL,\n"
     "  title TEXT NOT NULL,\n"
     "  body TEXT NOT NULL,\n"
     "  saved_at TEXT NOT NULL,\n"
     "  replaced_at TEXT NOT NULL DEFAULT (datetime('now')),\n"
     "  cause TEXT NOT NULL CHECK (cause IN ('typing', 'restore', 'import', 'sync')),\n"
     "  session TEXT,\n"
     "  mark TEXT,\n"
     "  PRIMARY KEY (prompt_id, number)\n"
     ");"},
}};

}  // namespace

std::span<const Migration> migration_list() { return kMigrations; }

}  // namespace corvella::store
