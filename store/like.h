// LIKE with SQLite's exact meaning and a fast path for the patterns a search
// builds ("%" + plain text + "%").
#pragma once

#include "common/result.h"

struct sqlite3;

namespace corvella::store {

// Replaces like(pattern, text) and like(pattern, text, escape) on the
// connection. The results are SQLite's own: ASCII-only case folding, "%" and
// "_" wildcards, "_" takes one UTF-8 character, ESCAPE in the three-argument
// form, text ends at its first NUL, NULL in gives NULL out, blobs never match
// when this SQLite was built that way, same errors. A pattern of the form
// %literal% with an ASCII literal is answered by a case-folding substring scan
// instead of SQLite's character-by-character recursion; every other pattern
// takes a port of that recursion.
Status install_fast_like(sqlite3* db);

}  // namespace corvella::store
