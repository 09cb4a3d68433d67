// A copy of the library once a day while the app is used: asked at start and
// whenever a window opens, it looks at the backups folder at most hourly and
// makes the copy on the database worker, between the pages' calls.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

namespace corvella {

namespace store {
class DbWorker;
}

class DailyBackup {
 public:
  DailyBackup(store::DbWorker& worker, std::filesystem::path folder) : worker_(worker), folder_(std::move(folder)) {}

  // Queues a backup when the last daily one is a day old; cheap otherwise.
  void maybe_run(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

 private:
  store::DbWorker& worker_;
  std::filesystem::path folder_;
  std::optional<std::chrono::steady_clock::time_point> last_check_;
};

}  // namespace corvella
