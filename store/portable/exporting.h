// Export of the library, a collection or a selection, as JSON or Markdown.
#pragma once

#include <filesystem>
#include <string>

#include "common/result.h"
#include "store/database.h"
#include "store/portable/library_snapshot.h"

namespace corvella::store::portable {

// The JSON document (json_document.h) of the prompts in scope.
Result<std::string> export_json(Database& db, const Scope& scope);

// Neither export writes over the open library's files: its database file,
// journal, write-ahead log, backups folder or a backup (export_targets.h).

// The JSON document written to `file`: to a new file beside it first, then
// renamed over it, so a failure never leaves half a document where the last
// export was, and no other file beside it is touched. Answers the number of
// prompts in it.
Result<int> export_json_file(Database& db, const Scope& scope, const std::filesystem::path& file);

// One Markdown file (markdown_file.h) per prompt in scope, named from its
// display title (file_names.h), in id order so the same library gets the same
// names. Creates the folder when missing and writes only directly inside it,
// each file whole or not at all. A file of the same name that an earlier
// export wrote (own_markdown.h) is replaced; anything else of that name (the
// user's own file, a link, a folder) is left as it is and the prompt takes the
// next free name, "Title (2).md". Answers the number of files written.
Result<int> export_markdown(Database& db, const Scope& scope, const std::filesystem::path& folder);

}  // namespace corvella::store::portable
