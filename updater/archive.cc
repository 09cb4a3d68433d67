#include "updater/archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <string>

namespace corvella::updater {

namespace {

namespace fs = std::filesystem;

// Relative, no ".." component, not empty.
bool safe_relative(const std::string& text) {
  if (text.empty() || text.front() == '/') return false;
  const fs::path path(text);
  for (const auto& part : path) {
    if (part == "..") return false;
  }
  return true;
}

// A link at `entry` with `target` stays inside the root when its lexical
// resolution never climbs above it.
bool link_stays_inside(const std::string& entry, const std::string& target) {
  if (target.empty() || target.front() == '/') return false;
  int depth = 0;
  const fs::path parent = fs::path(entry).parent_path();
  for (const auto& part : parent) {
    if (part == "." || part.empty()) continue;
    ++depth;
  }
  for (const auto& part : fs::path(target)) {
    if (part == "." || part.empty()) continue;
    if (part == "..") {
      if (--depth < 0) return false;
    } else {
      ++depth;
    }
  }
  return true;
}

std::string archive_message(archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "unknown archive error";
}

}  // namespace

Status unpack_tar_gz(std::span<const std::uint8_t> bytes, const fs::path& destination_in) {
  std::error_code ec;
  const fs::path destination = fs::canonical(destination_in, ec);
  if (ec) return Error{"cannot unpack into " + destination_in.string() + ": " + ec.message()};
  std::unique_ptr<archive, decltype(&archive_read_free)> reader(archive_read_new(), &archive_read_free);
  std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_disk_new(), &archive_write_free);
  if (!reader || !writer) return Error{"could not start unpacking"};
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  // libarchive's own guards as a second line behind the checks below (entries are
  // written at absolute paths under the resolved destination); no owners from the archive.
  archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                                                   ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                   ARCHIVE_EXTRACT_NO_OVERWRITE);
  if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
    return Error{"the update is not a readable archive: " + archive_message(reader.get())};
  }
  bool any = false;
  archive_entry* entry = nullptr;
  while (true) {
    const int next = archive_read_next_header(reader.get(), &entry);
    if (next == ARCHIVE_EOF) break;
    if (next != ARCHIVE_OK) return Error{"the update archive is damaged: " + archive_message(reader.get())};
    const char* raw_name = archive_entry_pathname(entry);
    const std::string name = raw_name ? raw_name : "";
    if (!safe_relative(name)) return Error{"the update archive holds an unsafe path: " + name};

    const mode_t type = archive_entry_filetype(entry);
    if (const char* hard = archive_entry_hardlink(entry)) {
      if (!safe_relative(hard)) return Error{"the update archive links outside its folder: " + name};
      archive_entry_set_hardlink(entry, (destination / hard).c_str());
    } else if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      if (!target || !link_stays_inside(name, target)) {
        return Error{"the update archive links outside its folder: " + name};
      }
    } else if (type != AE_IFREG && type != AE_IFDIR) {
      return Error{"the update archive holds a special file: " + name};
    }
    // No set-user-id or set-group-id bits from a download.
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
    archive_entry_set_pathname(entry, (destination / name).c_str());
    if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) {
      return Error{"could not unpack " + name + ": " + archive_message(writer.get())};
    }
    if (archive_entry_size(entry) > 0) {
      const void* block = nullptr;
      std::size_t size = 0;
      la_int64_t offset = 0;
      int r = ARCHIVE_OK;
      while ((r = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
        if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK) {
          return Error{"could not unpack " + name + ": " + archive_message(writer.get())};
        }
      }
      if (r != ARCHIVE_EOF) return Error{"the update archive is damaged: " + archive_message(reader.get())};
    }
    if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) {
      return Error{"could not unpack " + name + ": " + archive_message(writer.get())};
    }
    any = true;
  }
  if (archive_write_close(writer.get()) != ARCHIVE_OK) {
    return Error{"could not finish unpacking: " + archive_message(writer.get())};
  }
  if (!any) return Error{"the update archive is empty"};
  return {};
}

}  // namespace corvella::updater
