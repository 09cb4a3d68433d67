// Import of JSON exports and Markdown or text files, as a merge.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "store/database.h"

namespace corvella::store::portable {

// A file left out, and why; the reason names the line where there is one.
struct ImportSkip {
  std::string file;
  std::string reason;

  bool operator==(const ImportSkip&) const = default;
};

struct ImportReport {
  int added = 0;
  int matched = 0;
  std::vector<ImportSkip> skipped;
};

// Reads each path: a .json export (json_document.h, at most
// kMaxDocumentBytes), a .md or .markdown file (markdown_file.h), a .txt file
// (all body, titled by its name), or a folder, whose files of those kinds are
// read in name order (not its subfolders nor hidden files). A path given
// twice is read twice; its prompts then match. A file that cannot be read,
// is not a regular file (a FIFO, a device, a broken or looping link, a /proc
// file: import_file.h), is not valid UTF-8 or fails its format is skipped
// and reported; nothing of it is imported. The rest is merged
// (merge.h) in one transaction; only a failure of the database fails the
// call, and then nothing is imported.
Result<ImportReport> import_paths(Database& db, const std::vector<std::filesystem::path>& paths);

// {"added": n, "matched": n, "skipped": [{"file": "...", "reason": "..."}]}
nlohmann::json to_json(const ImportReport& report);

}  // namespace corvella::store::portable
