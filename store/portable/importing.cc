#include "store/portable/importing.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <system_error>

#include "store/limits.h"
#include "store/portable/import_file.h"
#include "store/portable/json_document.h"
#include "store/portable/markdown_file.h"
#include "store/portable/merge.h"
#include "store/portable/utf8.h"

namespace corvella::store::portable {
namespace {

enum class Kind { json, markdown, text, other };

// Room for a front matter on top of the largest title and body: a larger
// Markdown or text file cannot be one prompt, so it is not read whole.
constexpr std::uintmax_t kMaxPromptFileBytes = kMaxBodyBytes + kMaxTitleBytes + (std::uintmax_t{64} << 10);

Kind kind_of(const std::filesystem::path& file) {
  std::string extension = file.extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == ".json") return Kind::json;
  if (extension == ".md" || extension == ".markdown") return Kind::markdown;
  if (extension == ".txt") return Kind::text;
  return Kind::other;
}

std::string megabytes(std::uintmax_t bytes) {
  std::ostringstream text;
  text.precision(1);
  text << std::fixed << static_cast<double>(bytes) / (1 << 20) << " MiB";
  return text.str();
}

// Markdown and text files are one prompt; a JSON document is held whole while it is read.
Result<std::string> read_file(const std::filesystem::path& file, Kind kind) {
  if (kind == Kind::json) {
    return read_regular_file(file, kMaxDocumentBytes, [](std::uintmax_t size) {
      return "the file is " + megabytes(size) + " (" + std::to_string(size) + " bytes); an import reads JSON " +
             "documents of at most " + limit_text(kMaxDocumentBytes) +
             ": export the library in parts, such as a collection at a time";
    });
  }
  return read_regular_file(file, kMaxPromptFileBytes, [](std::uintmax_t size) {
    return "the file is " + megabytes(size) + ", more than one prompt can hold (its body can be at most " +
           megabytes(kMaxBodyBytes) + ")";
  });
}

Result<PortableLibrary> parse(const std::filesystem::path& file, Kind kind) {
  Result<std::string> text = read_file(file, kind);
  if (!text) return text.error();
  if (const std::optional<std::size_t> bad = first_invalid_utf8(*text)) {
    return Error{"line " + std::to_string(line_of(*text, *bad)) + ": the file is not UTF-8 text (byte " +
                 std::to_string(*bad + 1) + "); save it as UTF-8 and import it again"};
  }
  if (kind == Kind::json) return read_json_document(*text);

  PortableLibrary library;
  const std::string name = file.stem().string();
  if (kind == Kind::markdown) {
    Result<PortablePrompt> prompt = read_markdown(*text, name);
    if (!prompt) return prompt.error();
    library.prompts.push_back(std::move(*prompt));
    return library;
  }
  if (Status sizes = check_prompt_sizes(name, *text); !sizes) return sizes.error();
  PortablePrompt prompt;
  prompt.title = name;
  prompt.body = std::move(*text);
  library.prompts.push_back(std::move(prompt));
  return library;
}

bool is_hidden(const std::filesystem::path& file) { return file.filename().string().starts_with('.'); }

// A folder's files of the kinds an import reads, by name (its subfolders
// are not read); a folder that cannot be listed is a skip.
Result<std::vector<std::filesystem::path>> files_in(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  const std::filesystem::directory_iterator end;
  for (; !error && entries != end; entries.increment(error)) {
    const std::filesystem::path& path = entries->path();
    std::error_code type_error;
    if (is_hidden(path) || kind_of(path) == Kind::other || entries->is_directory(type_error)) continue;
    // Not only regular files: a FIFO, a device or a broken link of such a
    // name is named in the report, not passed over in silence.
    files.push_back(path);
  }
  if (error) return Error{"cannot list the folder: " + error.message()};
  std::ranges::sort(files);
  return files;
}

}  // namespace

Result<ImportReport> import_paths(Database& db, const std::vector<std::filesystem::path>& paths) {
  ImportReport report;
  std::vector<PortableLibrary> libraries;
  const auto take = [&](const std::filesystem::path& file) {
    const Kind kind = kind_of(file);
    if (kind == Kind::other) {
      report.skipped.push_back({file.string(), "not a .json, .md, .markdown or .txt file"});
      return;
    }
    // Never opened: opening some devices does something.
    if (std::optional<std::string> special = not_a_file(file)) {
      report.skipped.push_back({file.string(), std::move(*special)});
      return;
    }
    Result<PortableLibrary> library = parse(file, kind);
    if (!library) {
      report.skipped.push_back({file.string(), library.error().message});
      return;
    }
    libraries.push_back(std::move(*library));
  };

  for (const std::filesystem::path& path : paths) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    std::error_code link_error;
    const bool link = std::filesystem::is_symlink(std::filesystem::symlink_status(path, link_error));
    if (!std::filesystem::exists(status) && !link) {
      report.skipped.push_back({path.string(), "no such file or folder"});
    } else if (std::filesystem::is_directory(status)) {
      Result<std::vector<std::filesystem::path>> files = files_in(path);
      if (!files) {
        report.skipped.push_back({path.string(), files.error().message});
        continue;
      }
      for (const std::filesystem::path& file : *files) take(file);
    } else if (std::optional<std::string> special = not_a_file(path)) {
      report.skipped.push_back({path.string(), std::move(*special)});
    } else {
      take(path);
    }
  }

  Result<MergeCounts> merged = merge_libraries(db, libraries);
  if (!merged) return merged.error();
  report.added = merged->added;
  report.matched = merged->matched;
  return report;
}

nlohmann::json to_json(const ImportReport& report) {
  nlohmann::json skipped = nlohmann::json::array();
  // A file name is bytes; the report is shown in a page, so JSON text.
  for (const ImportSkip& skip : report.skipped) {
    skipped.push_back({{"file", to_valid_utf8(skip.file)}, {"reason", to_valid_utf8(skip.reason)}});
  }
  return {{"added", report.added}, {"matched", report.matched}, {"skipped", std::move(skipped)}};
}

}  // namespace corvella::store::portable
