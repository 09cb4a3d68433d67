// One prompt as a Markdown file: a YAML front matter between "---" lines,
// then the body byte for byte.
//
//   ---
//   title: "Weekly report"
//   tags: ["work", "writing"]
//   collection: "Office"
//   created: 2024-05-01 12:00:00
//   updated: 2024-05-02 08:30:00
//   last_copied: 2024-05-03 09:00:00   (only once copied)
//   trashed: 2024-05-04 10:00:00       (only in the trash)
//   ---
//   The body...
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "store/portable/portable_records.h"

namespace corvella::store::portable {

std::string write_markdown(const PortablePrompt& prompt);

// The prompt a Markdown file holds. Without a front matter the whole file is
// the body and the title is `fallback_title` (the file's name); so is a front
// matter without a title. Fails naming the line: a front matter that is not
// closed, holds a NUL byte, is not YAML or not key: value pairs, a field of
// the wrong kind, a time that is not one or is out of the store's range, a
// name over its limit; and a title or body over the store's limits, and a
// front matter nested too deep for the YAML reader.
Result<PortablePrompt> read_markdown(std::string_view text, std::string_view fallback_title);

}  // namespace corvella::store::portable
