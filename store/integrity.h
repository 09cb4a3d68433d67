// The check start-up runs before it migrates, or else as the database
// worker's first job, before the worker serves the library.
#pragma once

#include <chrono>
#include <string_view>

#include "common/result.h"
#include "store/database.h"

namespace corvella::store {

// The check reads every page once; at 10k prompts it takes about 20 ms of
// CPU. A library so large (or a disk so slow) that it would take
// longer than this starts unchecked rather than keep the user waiting.
inline constexpr std::chrono::milliseconds kIntegrityCheckBudget{2000};

// SQLite's quick check (page structure, record format, NOT NULL; no index
// contents). Fails with what SQLite found when the file is damaged or is not
// a database. Changes nothing. A check cut short by the budget passes, with a
// diagnostic line.
[[nodiscard]] Status check_integrity(Database& database);

}  // namespace corvella::store
