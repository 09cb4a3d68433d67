/*
 * Throttles on the caller's side, then leaves the due check and the copy to the database worker.
 */
#include "shell/app/daily_backup.h"

#include "shell/app/diagnostics.h"
#include "store/db_worker.h"
#include "store/portable/portable.h"

namespace corvella {

namespace {

constexpr std::chrono::hours kCheckEvery{1};
constexpr int kDailyBackupsKept = 7;

}  // namespace

void DailyBackup::maybe_run(std::chrono::steady_clock::time_point now) {
  // After a check at 10:00, a call at 10:59 returns here and one at 11:00 goes on.
  if (last_check_ && now - *last_check_ < kCheckEvery) return;
  last_check_ = now;
  // The folder is copied into the task, which therefore never touches this object.
  worker_.submit([folder = folder_](store::PromptStore& store) {
    if (!store::portable::daily_backup_due(folder, std::chrono::system_clock::now())) return;
    auto made = store::portable::make_backup(store.database(), folder, "daily", kDailyBackupsKept);
    if (made) {
      log_line("Backed up the library to " + made->string());
    } else {
      // A failed backup never stops the app; the next check tries again.
      log_warning("the daily backup of the library failed: " + made.error().message);
    }
  });
}

}  // namespace corvella
