// File names for exported prompts: safe on every common file system, unique
// within one export, and the same for the same library.
#pragma once

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <string_view>

namespace corvella::store::portable {

// A stem's largest size in bytes: with " (99999)" and ".md" it stays well
// inside the 255 bytes most file systems allow.
inline constexpr std::size_t kMaxStemBytes = 200;

// The text as one path component: no "/" or "\", no control characters
// (C0, C1, the bidirectional controls that make a file manager show a name
// backwards, and the Unicode line and paragraph separators), none of
// < > : " | ? * (Windows refuses them), no leading dot or space and no
// trailing dot or space, not a Windows device name (CON, COM1...), at most
// kMaxStemBytes cut at a character boundary, bytes that are not UTF-8
// replaced. Never empty ("Untitled"), never "." or "..".
std::string safe_stem(std::string_view text);

// Hands out "<stem>.md", then "<stem> (2).md" and so on for a stem already
// given out, comparing without letter case so that case-insensitive file
// systems keep them apart too.
class FileNamer {
 public:
  explicit FileNamer(std::string extension) : extension_(std::move(extension)) {}
  std::string next(std::string_view title);
  // As above, passing over names `usable` refuses (a file of the user's of
  // that name, say); those stay taken for the rest of the export.
  std::string next(std::string_view title, const std::function<bool(const std::string&)>& usable);

 private:
  std::string extension_;
  std::set<std::string> taken_;  // lower-cased names
};

}  // namespace corvella::store::portable
