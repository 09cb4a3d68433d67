// Brings a database's schema up to the end of a migration list.
#pragma once

#include <chrono>
#include <span>
#include <string_view>

#include "common/result.h"
#include "store/database.h"
#include "store/migration.h"

namespace corvella::store {

// How long one statement of a migration may run: one may rebuild an index
// over every prompt, which takes minutes for a large library on a loaded
// machine. Past this it is not going to end.
inline constexpr std::chrono::minutes kMigrationBudget{30};

// Where applied migrations are recorded, inside the same database.
inline constexpr std::string_view kMigrationTable = "_corvella_migrations";

// Records each applied migration (version, description, success, SHA-384 of its
// text, time taken in nanoseconds) and applies the missing ones in version
// order, each in its own transaction with its record, so a failure leaves
// neither. Refuses, naming the version, a database with a migration recorded
// as failed, one recording a version the list lacks, and one whose recorded
// digest differs from the text's.
Status apply_migrations(Database& database, std::span<const Migration> list);

// Whether apply_migrations would apply any migration of the list; reads only.
// A database without the migration table has them all pending.
Result<bool> migrations_pending(Database& database, std::span<const Migration> list);

}  // namespace corvella::store
