// A clock the tests can move: SQLite's 'now' (datetime('now') and the like)
// read from real time plus an offset that only ever grows. Installed by the
// test harness before it opens the store; the shipped application never
// links it, so it keeps the real clock.
#pragma once

#include <chrono>

#include "common/result.h"

namespace corvella::testing {

// Makes the moved clock SQLite's default VFS, wrapping the one that was the
// default. Connections opened afterwards read 'now' from it. Safe to call twice.
Status install_test_clock();

// Moves the clock forward by `by` (at least zero); answers the total offset.
Result<std::chrono::milliseconds> advance_test_clock(std::chrono::milliseconds by);

std::chrono::milliseconds test_clock_offset();

}  // namespace corvella::testing
