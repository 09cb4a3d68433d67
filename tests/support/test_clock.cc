/*
 * Adds a movable offset to the time SQLite reads, by registering a VFS that hands the other calls
 * on to the former default. Installing copies that VFS's sizes, fills in the entries its version
 * has and makes the wrapper the default. From then on both time entries read the real clock and
 * add one atomic offset shared by the whole process, so an advance is seen at the next reading
 * without reopening anything.
 */
#include "tests/support/test_clock.h"

#include <sqlite3.h>

#include <atomic>
#include <mutex>
#include <string>

namespace corvella::testing {

namespace {

constexpr const char* kVfsName = "corvella-test-clock";
constexpr double kMillisecondsPerDay = 86'400'000.0;

std::atomic<std::int64_t> offset_ms{0};
sqlite3_vfs* real = nullptr;  // the default VFS before ours; set once
sqlite3_vfs wrapper{};

// Every call but the clock's goes to the wrapped VFS with its own handle, so
// its files and state never see ours.
int open_file(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  // The real VFS fills in the file handle, including its method table, so later reads, writes and
  // locks go straight to it and not through this wrapper.
  return real->xOpen(real, name, file, flags, out_flags);
}
int delete_file(sqlite3_vfs*, const char* name, int sync_dir) { return real->xDelete(real, name, sync_dir); }
int access(sqlite3_vfs*, const char* name, int flags, int* result) { return real->xAccess(real, name, flags, result); }
int full_pathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return real->xFullPathname(real, name, size, out);
}
void* dl_open(sqlite3_vfs*, const char* name) { return real->xDlOpen(real, name); }
void dl_error(sqlite3_vfs*, int size, char* out) { real->xDlError(real, size, out); }
void (*dl_sym(sqlite3_vfs*, void* handle, const char* symbol))(void) { return real->xDlSym(real, handle, symbol); }
void dl_close(sqlite3_vfs*, void* handle) { real->xDlClose(real, handle); }
int randomness(sqlite3_vfs*, int size, char* out) { return real->xRandomness(real, size, out); }
int sleep_for(sqlite3_vfs*, int microseconds) { return real->xSleep(real, microseconds); }
int last_error(sqlite3_vfs*, int size, char* out) {
  return real->xGetLastError ? real->xGetLastError(real, size, out) : 0;
}

// Julian day in milliseconds, as SQLite counts it.
int now_ms(sqlite3_vfs*, sqlite3_int64* out) {
  sqlite3_int64 now = 0;
  int rc = SQLITE_OK;
  // The integer entry exists from VFS version 2 on. Older ones give the day as a double, which is
  // turned into milliseconds: day 2440587.5 becomes 210866760000000.
  if (real->iVersion >= 2 && real->xCurrentTimeInt64) {
    rc = real->xCurrentTimeInt64(real, &now);
  } else {
    double day = 0;
    rc = real->xCurrentTime(real, &day);
    now = static_cast<sqlite3_int64>(day * kMillisecondsPerDay);
  }
  *out = now + offset_ms.load();
  return rc;
}

int now_days(sqlite3_vfs* vfs, double* out) {
  sqlite3_int64 now = 0;
  // Built on now_ms, so the offset is added in one place and both entries tell the same time.
  const int rc = now_ms(vfs, &now);
  *out = static_cast<double>(now) / kMillisecondsPerDay;
  return rc;
}

int set_system_call(sqlite3_vfs*, const char* name, sqlite3_syscall_ptr call) {
  return real->xSetSystemCall(real, name, call);
}
sqlite3_syscall_ptr get_system_call(sqlite3_vfs*, const char* name) { return real->xGetSystemCall(real, name); }
const char* next_system_call(sqlite3_vfs*, const char* name) { return real->xNextSystemCall(real, name); }

}  // namespace

Status install_test_clock() {
  static std::mutex installing;
  std::lock_guard lock(installing);
  // A set pointer doubles as the mark of a finished installation. Without this test a second call
  // would find the wrapper as the default and wrap it in itself.
  if (real) return {};
  if (const int rc = sqlite3_initialize(); rc != SQLITE_OK) {
    return Error{std::string("SQLite did not initialise: ") + sqlite3_errstr(rc)};
  }
  sqlite3_vfs* found = sqlite3_vfs_find(nullptr);
  if (!found) return Error{"SQLite has no default VFS to wrap"};
  // Capped at 3 because the entries below go no further; SQLite must not look for fields of a
  // later version here.
  wrapper.iVersion = found->iVersion < 3 ? found->iVersion : 3;
  // SQLite allocates this many bytes for each file handle, and the real xOpen is what fills them.
  wrapper.szOsFile = found->szOsFile;
  wrapper.mxPathname = found->mxPathname;
  wrapper.zName = kVfsName;
  wrapper.xOpen = open_file;
  wrapper.xDelete = delete_file;
  wrapper.xAccess = access;
  wrapper.xFullPathname = full_pathname;
  wrapper.xDlOpen = dl_open;
  wrapper.xDlError = dl_error;
  wrapper.xDlSym = dl_sym;
  wrapper.xDlClose = dl_close;
  wrapper.xRandomness = randomness;
  wrapper.xSleep = sleep_for;
  wrapper.xCurrentTime = now_days;
  wrapper.xGetLastError = last_error;
  if (wrapper.iVersion >= 2) wrapper.xCurrentTimeInt64 = now_ms;
  if (wrapper.iVersion >= 3) {
    wrapper.xSetSystemCall = set_system_call;
    wrapper.xGetSystemCall = get_system_call;
    wrapper.xNextSystemCall = next_system_call;
  }
  // Set before registering, because SQLite may call the wrapper as soon as it is the default. A
  // failure clears it again so that a later call can retry.
  real = found;
  if (const int rc = sqlite3_vfs_register(&wrapper, 1); rc != SQLITE_OK) {
    real = nullptr;
    return Error{std::string("Cannot register the test clock with SQLite: ") + sqlite3_errstr(rc)};
  }
  return {};
}

Result<std::chrono::milliseconds> advance_test_clock(std::chrono::milliseconds by) {
  if (by.count() < 0) return Error{"The test clock only moves forward; got " + std::to_string(by.count()) + " ms"};
  // fetch_add answers the value before the addition, so `by` is added once more: 1000 moved by 500
  // gives 1500, even if another thread advances the clock in between.
  return std::chrono::milliseconds(offset_ms.fetch_add(by.count()) + by.count());
}

std::chrono::milliseconds test_clock_offset() { return std::chrono::milliseconds(offset_ms.load()); }

}  // namespace corvella::testing
