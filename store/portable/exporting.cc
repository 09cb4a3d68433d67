/*
 * Turns the prompts of a scope into a JSON string, a JSON file or a folder of Markdown files. Each
 * export works from one read_library snapshot. The two that write to disk first ask
 * refuse_library_target, then read, and only then open the destination, so a refused target or a
 * failed read ends the call before any output starts. The Markdown export also lets its FileNamer
 * look into the open folder, so a name is settled just before its file is written.
 */
#include "store/portable/exporting.h"

#include <chrono>
#include <system_error>

#include "store/portable/display_title.h"
#include "store/portable/export_folder.h"
#include "store/portable/export_targets.h"
#include "store/portable/file_names.h"
#include "store/portable/json_document.h"
#include "store/portable/markdown_file.h"
#include "store/portable/own_markdown.h"
#include "store/portable/timestamps.h"

namespace corvella::store::portable {

Result<std::string> export_json(Database& db, const Scope& scope) {
  Result<PortableLibrary> library = read_library(db, scope);
  if (!library) return library.error();
  return write_json_document(*library, store_time(std::chrono::system_clock::now()));
}

Result<int> export_json_file(Database& db, const Scope& scope, const std::filesystem::path& file) {
  // Passed so that is_directory reports a failure here instead of throwing; a file that does not
  // exist yet simply counts as no folder.
  std::error_code error;
  if (std::filesystem::is_directory(file, error)) {
    return Error{file.string() + " is a folder; give a file name ending in .json"};
  }
  // A path such as "exports/" that is not there yet passes the folder test but has an empty last
  // component, which would leave write_whole without a name.
  if (!file.has_filename()) return Error{file.string() + " names no file; give a file name ending in .json"};
  if (Status allowed = refuse_library_target(db.file(), file); !allowed) return allowed.error();
  Result<PortableLibrary> library = read_library(db, scope);
  if (!library) return library.error();
  const std::string document = write_json_document(*library, store_time(std::chrono::system_clock::now()));
  Result<ExportFolder> folder = ExportFolder::open(file.parent_path());
  if (!folder) return Error{"cannot write " + file.string() + ": " + folder.error().message};
  if (Status wrote = folder->write_whole(file.filename().string(), document); !wrote) return wrote.error();
  return static_cast<int>(library->prompts.size());
}

Result<int> export_markdown(Database& db, const Scope& scope, const std::filesystem::path& folder) {
  if (Status allowed = refuse_library_target(db.file(), folder); !allowed) return allowed.error();
  Result<PortableLibrary> library = read_library(db, scope);
  if (!library) return library.error();

  std::error_code error;
  // An existing folder is no error: the call then returns false with `error` clear, so only
  // `error` is tested.
  std::filesystem::create_directories(folder, error);
  if (error) return Error{"cannot create the folder " + folder.string() + ": " + error.message()};
  Result<ExportFolder> out = ExportFolder::open(folder);
  if (!out) return out.error();

  // A name is free when nothing has it, or when an earlier export wrote what
  // has it; anything else of that name is the user's and is left alone.
  const auto usable = [&out](const std::string& name) {
    return !out->holds(name) || is_exported_markdown(out->descriptor(), name);
  };
  FileNamer names(".md");
  int written = 0;
  for (const PortablePrompt& prompt : library->prompts) {
    // The namer's names are single path components, so the file lands directly in the folder.
    const std::string name = names.next(display_title(prompt.title, prompt.body), usable);
    // The first failure ends the export. Files already written stay, so the message gives their
    // count: a failure on the third of five prompts says "2 of 5".
    if (Status wrote = out->write_whole(name, write_markdown(prompt)); !wrote) {
      return Error{wrote.error().message + " (" + std::to_string(written) + " of " +
                   std::to_string(library->prompts.size()) + " files were written)"};
    }
    ++written;
  }
  return written;
}

}  // namespace corvella::store::portable
