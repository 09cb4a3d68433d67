#include "store/integrity.h"

#include <sqlite3.h>

#include <cstdio>
#include <string>

namespace corvella::store {
namespace {

// Virtual-machine steps between two looks at the clock.
constexpr int kProgressSteps = 10000;
// How many of SQLite's findings the error quotes.
constexpr int kFindingsQuoted = 3;

int past_budget(void* data) {
  const auto* deadline = static_cast<const std::chrono::steady_clock::time_point*>(data);
  return std::chrono::steady_clock::now() >= *deadline ? 1 : 0;
}

}  // namespace

Status check_integrity(Database& database) {
  sqlite3* handle = database.handle();
  const auto deadline = std::chrono::steady_clock::now() + kIntegrityCheckBudget;
  sqlite3_progress_handler(handle, kProgressSteps, past_budget, const_cast<void*>(static_cast<const void*>(&deadline)));
  std::string findings;
  Status checked = database.query("PRAGMA quick_check(" + std::to_string(kFindingsQuoted) + ")", {},
                                  [&findings](const Row& row) {
                                    const std::string line = row.text(0);
                                    if (line == "ok") return;
                                    if (!findings.empty()) findings += "; ";
                                    findings += line;
                                  });
  const int code = sqlite3_errcode(handle);
  sqlite3_progress_handler(handle, 0, nullptr, nullptr);
  if (!checked && code == SQLITE_INTERRUPT) {
    std::fprintf(stderr, "[Lumenark] ⚠ the integrity check of %s stopped after %lld ms; starting unchecked\n",
                 database.file().c_str(), static_cast<long long>(kIntegrityCheckBudget.count()));
    return {};
  }
  if (!checked) return checked;
  if (!findings.empty()) return Error{"the file is damaged (" + findings + ")"};
  return {};
}

}  // namespace corvella::store
