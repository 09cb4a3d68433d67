#include "store/sql_service.h"

#include <sqlite3.h>

#include <system_error>

#include "store/database.h"
#include "store/migrator.h"

namespace corvella::store {
namespace {

constexpr std::string_view kScheme = "sqlite:";

}  // namespace

Result<std::string> database_file_name(std::string_view url) {
  const auto refuse = [url](std::string_view why) {
    return Error{"unsupported database URL \"" + std::string(url) + "\": " + std::string(why)};
  };
  if (!url.starts_with(kScheme)) return refuse("it must start with \"sqlite:\"");
  const std::string_view name = url.substr(kScheme.size());
  if (name.empty()) return refuse("the file name after \"sqlite:\" is empty");
  if (name == "." || name == ".." || name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) {
    return refuse("expected a plain file name after \"sqlite:\"");
  }
  if (name.front() == ':') return refuse("in-memory and other special databases are not supported");
  return std::string(name);
}

Result<std::filesystem::path> open_and_migrate(const std::filesystem::path& config_dir, std::string_view url,
                                               std::span<const Migration> list) {
  Result<std::string> name = database_file_name(url);
  if (!name) return name.error();

  std::error_code error;
  std::filesystem::create_directories(config_dir, error);
  if (error) return Error{"cannot create the folder " + config_dir.string() + ": " + error.message()};

  const std::filesystem::path file = config_dir / *name;
  Result<Database> database = Database::open(file);
  if (!database) return Error{"cannot open the database " + file.string() + ": " + database.error().message};
  // SQLite quietly opens a write-protected file read-only; the store needs to write.
  if (sqlite3_db_readonly(database->handle(), "main") == 1) {
    return Error{"cannot open the database " + file.string() + " for writing: the file is write-protected"};
  }
  if (Status migrated = apply_migrations(*database, list); !migrated) {
    return Error{"cannot migrate the database " + file.string() + ": " + migrated.error().message};
  }
  return database->file();
}

}  // namespace corvella::store
