/*
 * Keeps an export from overwriting the open library, the files SQLite keeps beside it, or its
 * backups. The target is looked up once, as an entry, through a link and by its folder, and then
 * compared with each of those in turn; the first match decides the message. Files are compared by
 * device and inode, so another spelling of the path, a link or a hard link is recognised too.
 */
#include "store/portable/export_targets.h"

#include <sys/stat.h>

#include <array>
#include <optional>
#include <string_view>

#include "store/portable/backups.h"

namespace corvella::store::portable {
namespace {

struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const Identity&) const = default;
};

// Empty when the path cannot be looked up, most often because nothing is there yet, which is usual
// for a new export.
std::optional<Identity> identity(const std::filesystem::path& path, bool follow_link) {
  struct stat status {};
  const int rc = follow_link ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status);
  if (rc != 0) return std::nullopt;
  return Identity{status.st_dev, status.st_ino};
}

std::filesystem::path folder_of(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// The target as it is now: the entry itself, what a link there leads to, and
// the folder it is (or would be) in with its name there.
struct Target {
  std::optional<Identity> entry;
  std::optional<Identity> followed;
  std::optional<Identity> folder;
  std::filesystem::path name;

  // The test of `file` comes first because two empty optionals compare equal: without it, a target
  // that does not exist yet would match every companion file that is missing too.
  bool is(const std::optional<Identity>& file) const { return file && (entry == file || followed == file); }
};

Error refused(const std::filesystem::path& target, const std::string& why) {
  return Error{"cannot export to " + target.string() + ": it is " + why + "; choose another place"};
}

}  // namespace

Status refuse_library_target(const std::filesystem::path& library, const std::filesystem::path& target) {
  if (library.empty()) return {};
  const Target at{identity(target, false), identity(target, true), identity(folder_of(target), true),
                  target.filename()};

  struct Companion {
    std::string_view suffix, what;
  };
  constexpr std::array<Companion, 4> kCompanions = {{{"", "the open library"},
                                                     {"-journal", "the open library's journal"},
                                                     {"-wal", "the open library's write-ahead log"},
                                                     {"-shm", "the open library's shared-memory file"}}};
  const std::optional<Identity> library_folder = identity(folder_of(library), true);
  for (const Companion& companion : kCompanions) {
    std::filesystem::path file = library;
    // With no journal on disk there is no inode to compare, so a target called like the library
    // plus "-journal" in the same folder is caught here by its name.
    file += companion.suffix;
    // By name as well: SQLite makes a journal only while it writes.
    const bool named_so = at.folder && at.folder == library_folder && at.name == file.filename();
    if (named_so || at.is(identity(file, true))) return refused(target, std::string(companion.what) + " (" + file.string() + ")");
  }

  const std::filesystem::path backups = backup_folder_of(library);
  const std::optional<Identity> backups_folder = identity(backups, true);
  if (!backups_folder) return {};
  if (at.is(backups_folder)) return refused(target, "the library's backups folder");
  std::error_code error;
  for (std::filesystem::directory_iterator entry(backups, error), end; !error && entry != end; entry.increment(error)) {
    const std::filesystem::path& file = entry->path();
    if (at.is(identity(file, false))) return refused(target, "a backup of the library (" + file.string() + ")");
  }
  // Comes after the loop so that an existing backup gets the more exact message, and before the
  // error test because a target in this folder is refused whether or not the listing succeeded.
  if (at.folder == backups_folder) return refused(target, "in the library's backups folder (" + backups.string() + ")");
  if (error) return Error{"cannot export to " + target.string() + ": cannot read the backups folder " + backups.string() +
                          " to make sure it is not a backup: " + error.message()};
  return {};
}

}  // namespace corvella::store::portable
