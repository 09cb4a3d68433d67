// Merges portable libraries into the store in one transaction.
#pragma once

#include <vector>

#include "common/result.h"
#include "store/database.h"
#include "store/portable/portable_records.h"

namespace corvella::store::portable {

struct MergeCounts {
  int added = 0;
  int matched = 0;
};

// A prompt whose title and body equal a live prompt's is matched, not added
// (a trashed one equal to any prompt, live or trashed); prompts added earlier
// in the same merge count. Collections and tags are matched by name (a
// collection name the library holds twice: the oldest) and created when
// missing, keeping their creation time; blank names are dropped, and a new
// name the store would refuse (check_name, limits.h) fails the merge. Added prompts
// keep their time stamps and trash; missing times are the merge's. Everything
// or nothing: on a failure the transaction is rolled back and the error says so.
Result<MergeCounts> merge_libraries(Database& db, const std::vector<PortableLibrary>& libraries);

}  // namespace corvella::store::portable
