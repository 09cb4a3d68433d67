// Telling the Markdown files an export wrote from anything else in a folder,
// so that exporting again replaces the former and never the latter.
#pragma once

#include <cstddef>
#include <string>

namespace corvella::store::portable {

// How much of a file's head is read to find its front matter. A front matter
// longer than this (thousands of tags) is not recognised, and the prompt's
// file takes another name rather than risk replacing a stranger's.
inline constexpr std::size_t kOwnFrontMatterBytes = 256 * 1024;

// True when the entry `name` of the open folder is a regular file (not a
// link, folder, FIFO or device) whose front matter is exactly what
// write_markdown makes of what it says. Reads only its head; a file that
// cannot be read is not ours.
bool is_exported_markdown(int folder, const std::string& name);

}  // namespace corvella::store::portable
