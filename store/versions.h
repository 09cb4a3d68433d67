// Earlier states of each prompt: what its title and body were before a change.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "common/result.h"
#include "store/database.h"

namespace corvella::store {

// What replaced a version's text.
enum class VersionCause { typing, restore, import, sync };

std::string_view version_cause_name(VersionCause cause);
std::optional<VersionCause> version_cause_from(std::string_view name);

// One earlier state of a prompt. Numbers count up per prompt from 1 and are
// never reused, so a number names the same version after older ones go.
struct Version {
  std::int64_t prompt_id = 0;
  std::int64_t number = 0;
  std::string title;
  std::string body;
  std::string saved_at;     // when this text was written (the prompt's update time then)
  std::string replaced_at;  // when a change replaced it
  VersionCause cause = VersionCause::typing;
  std::optional<std::string> mark;  // the user's name for it; marked versions are always kept

  bool operator==(const Version&) const = default;
};

void to_json(nlohmann::json& json, const Version& version);

// Typing pauses longer than this end an editing session: the next change keeps a version.
inline constexpr std::chrono::minutes kSessionPause{5};
// The keeping rule: the newest kVersionsKept of a prompt, the newest of each
// day for kDailyVersionsDays days, and every marked one.
inline constexpr std::int64_t kVersionsKept = 50;
inline constexpr std::int64_t kDailyVersionsDays = 90;
// A mark is a name: as long as a tag's.
inline constexpr std::size_t kMaxMarkBytes = std::size_t{4} << 10;

inline constexpr std::string_view kVersionGoneMessage = "The prompt has no such version";

// Who changes a prompt's text, so the store can tell one editing session from the next.
struct ChangeSource {
  VersionCause cause = VersionCause::typing;
  // The editor's token for one stay on one prompt. Changes with the same
  // token, no more than kSessionPause apart, keep one version between them;
  // none: every change keeps one.
  std::optional<std::string_view> session;
};

// Sets the prompt's title and body (and, with collection_sql, its collection)
// and keeps the text it replaces as a version when the change ends an editing
// session or starts a new one; all in one transaction (or inside the caller's).
// kPromptGoneMessage when the prompt is not there.
Status change_prompt_text(Database& database, std::int64_t prompt_id, std::string_view title, std::string_view body,
                          const ChangeSource& source, std::optional<std::optional<std::int64_t>> collection);

// Newest first.
Result<std::vector<Version>> list_versions(Database& database, std::int64_t prompt_id);
// kVersionGoneMessage when the prompt has no version of that number.
Result<Version> get_version(Database& database, std::int64_t prompt_id, std::int64_t number);
// Puts the version's title and body back; the text it replaces becomes a version.
Status restore_version(Database& database, std::int64_t prompt_id, std::int64_t number);
// Names a version, which keeps it for good; a blank name (once trimmed) unmarks it.
Status mark_version(Database& database, std::int64_t prompt_id, std::int64_t number, std::string_view name);
// Adds versions as they are (an import); numbers the prompt holds already are refused.
Status insert_versions(Database& database, std::int64_t prompt_id, const std::vector<Version>& versions);

}  // namespace corvella::store
