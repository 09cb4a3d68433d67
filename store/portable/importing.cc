#include "store/portable/importing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <system_error>

#include "store/limits.h"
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

// One open, one stat, one read: a folder of ten thousand notes is read file by file.
Result<std::string> read_file(const std::filesystem::path& file, Kind kind) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Error{std::string("cannot open the file for reading: ") + std::strerror(errno)};
  const auto fail = [fd](const char* what) {
    const int error = errno;
    ::close(fd);
    return Error{std::string(what) + std::strerror(error)};
  };
  struct stat info {};
  if (::fstat(fd, &info) != 0) return fail("cannot read the file: ");
  const auto size = static_cast<std::uintmax_t>(info.st_size);
  if (kind != Kind::json && size > kMaxPromptFileBytes) {
    ::close(fd);
    return Error{"the file is " + megabytes(size) + ", more than one prompt can hold (its body can be at most " +
                 megabytes(kMaxBodyBytes) + ")"};
  }
  std::string text;
  text.resize(static_cast<std::size_t>(size));
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("cannot read the file: ");
    if (n == 0) break;  // shorter than it was a moment ago
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  text.resize(done);
  return text;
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

// A folder's importable files, by name; a folder that cannot be listed is a skip.
Result<std::vector<std::filesystem::path>> files_in(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return Error{"cannot list the folder: " + error.message()};
  for (const auto& entry : entries) {
    std::error_code type_error;
    if (!entry.is_regular_file(type_error) || is_hidden(entry.path()) || kind_of(entry.path()) == Kind::other) continue;
    files.push_back(entry.path());
  }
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
    if (!std::filesystem::exists(status)) {
      report.skipped.push_back({path.string(), "no such file or folder"});
    } else if (std::filesystem::is_directory(status)) {
      Result<std::vector<std::filesystem::path>> files = files_in(path);
      if (!files) {
        report.skipped.push_back({path.string(), files.error().message});
        continue;
      }
      for (const std::filesystem::path& file : *files) take(file);
    } else if (!std::filesystem::is_regular_file(status)) {
      report.skipped.push_back({path.string(), "not a file or folder"});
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
