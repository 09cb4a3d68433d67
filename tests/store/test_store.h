// Shared pieces of the store tests: unwrapping results, a migrated database.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/result.h"
#include "store/database.h"
#include "store/prompt_store.h"
#include "tests/support/temp_dir.h"

namespace corvella::store::testing {

using corvella::testing::TempDir;

// Thrown to end a test whose step failed; GoogleTest reports it.
struct StepFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The value of a result that must have succeeded.
template <typename T>
T ok(Result<T> result, std::source_location where = std::source_location::current()) {
  if (!result) {
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line())) << result.error().message;
    throw StepFailed(result.error().message);
  }
  return std::move(result).value();
}

inline void ok(Status status, std::source_location where = std::source_location::current()) {
  if (!status) {
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line())) << status.error().message;
    throw StepFailed(status.error().message);
  }
}

// The message of a result that must have failed.
template <typename T>
std::string error_of(const Result<T>& result, std::source_location where = std::source_location::current()) {
  if (result) {
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line())) << "expected a failure";
    throw StepFailed("expected a failure");
  }
  return result.error().message;
}

std::vector<std::int64_t> ids_of(const std::vector<Prompt>& prompts);

// A migrated database in a fresh folder, and a store over it.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override;

  Database& db() { return *database_; }
  PromptStore& store() { return *store_; }
  const std::filesystem::path& file() const { return file_; }

  // Time stamps written directly, so ordering tests need not wait for the clock.
  void set_updated_at(std::int64_t id, const std::string& when);
  void set_trashed(std::int64_t id, const std::string& when);
  std::int64_t count(const std::string& sql);
  // SQLite's datetime('now').
  std::string now();

  TempDir dir_;
  std::filesystem::path file_;
  std::optional<Database> database_;
  std::optional<PromptStore> store_;
};

}  // namespace corvella::store::testing
