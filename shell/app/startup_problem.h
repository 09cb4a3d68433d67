// What start-up tells the user when it cannot go on, and the one repair it
// offers: setting a damaged library aside and starting with a new one.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

#include "common/result.h"
#include "platform/platform.h"
#include "store/sql_service.h"

namespace corvella {

// The dialog for a failed build: what happened, where the file is and what
// to do, with the choices that make sense for it. `library` is what the SQL
// service met, when it was the one that failed; `error` is the build's error.
platform::StartupProblem describe_build_failure(const std::optional<store::OpenFailure>& library, const Error& error,
                                                const std::optional<std::filesystem::path>& folder);

// The dialog for a failed set-up (the global shortcut, the menu, the tray icon).
platform::StartupProblem describe_setup_failure(const Error& error);

// The name a set-aside library gets beside the original:
// "lumenark.db.damaged-20261215T211500Z" (UTC).
std::filesystem::path set_aside_name(const std::filesystem::path& file, std::chrono::system_clock::time_point now);

// Renames the library file (with its journal, which belongs to it) to its
// set-aside name, adding "-2", "-3" … when that name is taken. Answers the
// new path; the file's bytes are not touched.
Result<std::filesystem::path> set_library_aside(const std::filesystem::path& file,
                                                std::chrono::system_clock::time_point now);

// file:// address of a local path, for opening it in the file manager.
std::string file_uri(const std::filesystem::path& path);

}  // namespace corvella
