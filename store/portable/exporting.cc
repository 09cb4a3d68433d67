#include "store/portable/exporting.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include "store/portable/display_title.h"
#include "store/portable/file_names.h"
#include "store/portable/json_document.h"
#include "store/portable/markdown_file.h"
#include "store/portable/timestamps.h"

namespace corvella::store::portable {
namespace {

// O_NOFOLLOW: a link planted under an exported name must not carry the write elsewhere.
Status write_file(const std::filesystem::path& file, std::string_view text) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int error = errno;
    if (error == ELOOP) return Error{"cannot write " + file.string() + ": it is a symbolic link; remove it or export to another folder"};
    return Error{"cannot write " + file.string() + ": " + std::strerror(error)};
  }
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return Error{"cannot write " + file.string() + ": " + std::strerror(error)};
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return Error{"cannot write " + file.string() + ": " + std::strerror(errno)};
  return {};
}

}  // namespace

Result<std::string> export_json(Database& db, const Scope& scope) {
  Result<PortableLibrary> library = read_library(db, scope);
  if (!library) return library.error();
  return write_json_document(*library, store_time(std::chrono::system_clock::now()));
}

Result<int> export_json_file(Database& db, const Scope& scope, const std::filesystem::path& file) {
  std::error_code error;
  if (std::filesystem::is_directory(file, error)) {
    return Error{file.string() + " is a folder; give a file name ending in .json"};
  }
  Result<PortableLibrary> library = read_library(db, scope);
  if (!library) return library.error();
  const std::string document = write_json_document(*library, store_time(std::chrono::system_clock::now()));
  std::filesystem::path partial = file;
  partial += ".partial";
  if (Status wrote = write_file(partial, document); !wrote) {
    std::filesystem::remove(partial, error);
    return wrote.error();
  }
  std::filesystem::rename(partial, file, error);
  if (error) {
    std::filesystem::remove(partial, error);
    return Error{"cannot write " + file.string() + ": " + error.message()};
  }
  return static_cast<int>(library->prompts.size());
}

Result<int> export_markdown(Database& db, const Scope& scope, const std::filesystem::path& folder) {
  Result<PortableLibrary> library = read_library(db, scope);
  if (!library) return library.error();

  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return Error{"cannot create the folder " + folder.string() + ": " + error.message()};
  if (!std::filesystem::is_directory(folder, error)) return Error{folder.string() + " is not a folder"};

  FileNamer names(".md");
  int written = 0;
  for (const PortablePrompt& prompt : library->prompts) {
    // The namer's names are single path components, so the file lands directly in the folder.
    const std::filesystem::path file = folder / names.next(display_title(prompt.title, prompt.body));
    if (Status wrote = write_file(file, write_markdown(prompt)); !wrote) {
      return Error{wrote.error().message + " (" + std::to_string(written) + " of " +
                   std::to_string(library->prompts.size()) + " files were written)"};
    }
    ++written;
  }
  return written;
}

}  // namespace corvella::store::portable
