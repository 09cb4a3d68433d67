#include "store/integrity.h"

#include <sqlite3.h>

#include <cstdio>
#include <string>

namespace corvella::store {
namespace {

// How many of SQLite's findings the error quotes.
constexpr int kFindingsQuoted = 3;

}  // namespace

Status check_integrity(Database& database) {
  // The check's budget on the connection's one progress handler, instead of the call's.
  const StatementLimitScope budget(database, {kIntegrityCheckBudget, std::nullopt});
  std::string findings;
  Status checked = database.query("PRAGMA quick_check(" + std::to_string(kFindingsQuoted) + ")", {},
                                  [&findings](const Row& row) {
                                    const std::string line = row.text(0);
                                    if (line == "ok") return;
                                    if (!findings.empty()) findings += "; ";
                                    findings += line;
                                  });
  const int code = sqlite3_errcode(database.handle());
  if (!checked && (code & 0xff) == SQLITE_INTERRUPT) {
    // Cut short by its budget (or by a quit): a large library, not a damaged one.
    const std::string why = checked.error().message.starts_with(kLibraryClosingMessage)
                                ? std::string("was stopped as the library closed")
                                : "stopped after " + std::to_string(kIntegrityCheckBudget.count()) + " ms";
    std::fprintf(stderr, "[Lumenark] ⚠ the integrity check of %s %s; starting unchecked\n", database.file().c_str(),
                 why.c_str());
    return {};
  }
  if (!checked) return checked;
  if (!findings.empty()) return Error{"the file is damaged (" + findings + ")"};
  return {};
}

}  // namespace corvella::store
