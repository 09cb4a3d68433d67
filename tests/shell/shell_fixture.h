// A shell built on the headless desktop with its database in a fresh folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/headless/headless_platform.h"
#include "shell/app/application.h"
#include "shell/app/force_quit.h"
#include "tests/support/temp_dir.h"

namespace corvella::testing {

Environment environment_with(std::map<std::string, std::string> values);

// The first column of the first row `sql` answers in the database `file`, -1 when none.
int count_rows(const std::filesystem::path& file, const char* sql);

class ShellTest : public ::testing::Test {
 protected:
  ShellTest();
  ~ShellTest() override;

  // Builds the application and runs the loop's ready step (windows, set-up);
  // `configure` runs on the application before it is built.
  void start(const std::function<void(Application&)>& configure = {});
  // Sends a bridge call from the page of `label` without waiting; answers its id.
  int send(const std::string& label, const std::string& cmd, const nlohmann::json& args = nlohmann::json::object());
  // The answer to call `id` sent to `label`, if one was sent.
  std::optional<nlohmann::json> answer_to(const std::string& label, int id) const;
  // Sends a bridge call from the page of `label` and waits for its answer.
  nlohmann::json call(const std::string& label, const std::string& cmd,
                      const nlohmann::json& args = nlohmann::json::object());
  // Events delivered to a page so far, as {"event", "payload"} objects.
  std::vector<nlohmann::json> events_sent_to(const std::string& label) const;
  // Waits (with a deadline) until the paste worker has nothing left to do.
  bool wait_for_paste_workers();

  TempDir home_;
  platform::HeadlessPlatform platform_;
  std::unique_ptr<Application> app_;
  int next_id_ = 1;
};

}  // namespace corvella::testing
