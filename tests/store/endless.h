// Library schemas that make a statement run for ever, as a hostile or
// damaged file can: for the tests of the store's time limits, the database
// worker, the quit and the command line. They are added to a library that is
// already open, so the time limits are what stops them, whatever the checks
// at start refuse.
#pragma once

namespace corvella::testing {

// `collections` replaced by a view that recurses for ever, with the columns
// the store reads: listing the collections never ends.
inline constexpr const char* kEndlessCollectionsView =
    "DROP TABLE collections;\n"
    "CREATE VIEW collections (id, name, created_at) AS\n"
    "  WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r)\n"
    "  SELECT n, 'Collection ' || n, '2024-01-01 00:00:00' FROM r;";

// A trigger that counts an endless view: adding a prompt never ends.
// (A trigger's own statements may not hold a WITH clause; a view's may.)
inline constexpr const char* kEndlessInsertTrigger =
    "CREATE VIEW forever (n) AS\n"
    "  WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT n FROM r;\n"
    "CREATE TRIGGER endless AFTER INSERT ON prompts BEGIN SELECT count(*) FROM forever; END;";

}  // namespace corvella::testing
