/*
 * Sets two SQLite protections on a connection and fails unless SQLite reports each one as set.
 */
#include "store/connection_guard.h"

#include <sqlite3.h>

namespace corvella::store {

Status guard_connection(sqlite3* db, bool writes_prompts) {
  int defensive = 0;
  if (sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, &defensive) != SQLITE_OK || defensive != 1) {
    return Error{"cannot protect the connection: SQLite refused its defensive mode"};
  }
  const int trusted = writes_prompts && sqlite3_libversion_number() < kFts5InnocuousSince ? 1 : 0;
  // Starts at neither 0 nor 1, so a value SQLite did not write back cannot pass for the requested
  // one.
  int now_trusted = -1;
  if (sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, trusted, &now_trusted) != SQLITE_OK ||
      now_trusted != trusted) {
    return Error{"cannot protect the connection: SQLite refused to set whether it trusts the schema"};
  }
  return {};
}

}  // namespace corvella::store
