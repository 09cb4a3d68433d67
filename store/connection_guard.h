// What every connection to a library file sets first: the file is data and
// never code, whatever its schema asks for.
#pragma once

#include "common/result.h"

struct sqlite3;

namespace corvella::store {

// The first SQLite version that lets triggers write to FTS5 (the text
// index) while the schema is untrusted.
inline constexpr int kFts5InnocuousSince = 3044000;

// Turns on SQLite's defensive mode (no statement writes sqlite_master, a
// shadow table or the file's pages) and stops trusting the schema, so the
// file's views and triggers may use only functions and virtual tables marked
// harmless. A connection that may write prompts keeps trusting it before
// kFts5InnocuousSince, since the text index's own triggers write to FTS5;
// there start-up and restore refusing any schema that is not exactly
// Corvella's (schema_audit.h) is what keeps foreign SQL out.
[[nodiscard]] Status guard_connection(sqlite3* db, bool writes_prompts);

}  // namespace corvella::store
