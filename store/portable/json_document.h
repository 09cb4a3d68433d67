// The library as one JSON document:
// {"format": "corvella-library", "version": 1, "exported_at": "...",
//  "collections": [{"name", "created_at"}], "tags": ["name"...],
//  "prompts": [{"title", "body", "created_at", "updated_at", "last_copied_at",
//               "collection", "tags", "trashed", "trashed_at",
//               "versions": [{"number", "title", "body", "saved_at",
//                             "replaced_at", "cause", "mark"}]}]}
// ("versions" only on a prompt that has some, newest first.)
// Time stamps are the store's "YYYY-MM-DD HH:MM:SS" (UTC); none is null.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "store/portable/portable_records.h"

namespace corvella::store::portable {

inline constexpr std::string_view kDocumentFormat = "corvella-library";
inline constexpr int kDocumentVersion = 1;

// The document's text, indented for people and diffs.
std::string write_json_document(const PortableLibrary& library, std::string_view exported_at);

// The library a document holds, read as it is parsed: each prompt becomes a
// record as soon as it ends, so memory stays near the text and the records.
// Malformed JSON, and a number too large for a double, fail naming the line
// and column; a document of another kind or a newer version, a field of the
// wrong type, a time stamp that is not one or is out of the store's range,
// or a title, body or name over the store's limits (limits.h) fails naming
// the prompt. Times given in other ISO 8601 forms are converted to the store's.
Result<PortableLibrary> read_json_document(std::string_view text);

}  // namespace corvella::store::portable
