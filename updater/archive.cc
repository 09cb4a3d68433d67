/*
 * Streams a gzip-compressed tar from memory to disk through two libarchive handles, one reading
 * and one writing. Each header is checked for path, entry count, declared size and type before its
 * names are rewritten under the resolved destination and the file is created; data blocks follow,
 * then the entry is finished. One byte budget is shared by the whole archive and shrinks as
 * entries complete. The first failure returns at once and leaves earlier entries on disk.
 */
#include "updater/archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>
#include <string>

namespace corvella::updater {

namespace {

namespace fs = std::filesystem;

// Relative, no ".." component, not empty.
bool safe_relative(const std::string& text) {
  if (text.empty() || text.front() == '/') return false;
  const fs::path path(text);
  // Compares whole components, so "a/../b" is refused while "a..b" passes.
  for (const auto& part : path) {
    if (part == "..") return false;
  }
  return true;
}

std::string archive_message(archive* a) {
  const char* text = archive_error_string(a);
  // libarchive may have no text for an error, and a std::string cannot be built from null.
  return text ? text : "unknown archive error";
}

// Rounds down: 1.5 MiB reads as "1 MiB".
std::string mebibytes(std::uint64_t bytes) { return std::to_string(bytes / (1024 * 1024)) + " MiB"; }

}  // namespace

Status unpack_tar_gz(std::span<const std::uint8_t> bytes, const fs::path& destination_in, const UnpackLimits& limits) {
  std::error_code ec;
  // Fails unless the folder exists. Resolving its links here matters because
  // ARCHIVE_EXTRACT_SECURE_SYMLINKS would otherwise object to a link in the destination's own
  // path.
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
  std::size_t entries = 0;
  std::uint64_t unpacked = 0;
  const std::string too_big = "the update unpacks to more than " + mebibytes(limits.max_bytes);
  archive_entry* entry = nullptr;
  while (true) {
    const int next = archive_read_next_header(reader.get(), &entry);
    if (next == ARCHIVE_EOF) break;
    // Warnings count as damage too, since only ARCHIVE_OK passes.
    if (next != ARCHIVE_OK) return Error{"the update archive is damaged: " + archive_message(reader.get())};
    const char* raw_name = archive_entry_pathname(entry);
    const std::string name = raw_name ? raw_name : "";
    if (!safe_relative(name)) return Error{"the update archive holds an unsafe path: " + name};
    // Folders and links count as well; with a limit of 1000 the 1001st header fails.
    if (++entries > limits.max_entries) {
      return Error{"the update archive holds more than " + std::to_string(limits.max_entries) + " entries"};
    }
    // The declared size first, so nothing of an oversized entry is written.
    const la_int64_t declared = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
    // The subtraction cannot wrap, because unpacked never passes max_bytes. With a limit of 100
    // and 70 unpacked, a declared 30 passes and 31 fails.
    if (declared < 0 || static_cast<std::uint64_t>(declared) > limits.max_bytes - unpacked) return Error{too_big};

    const mode_t type = archive_entry_filetype(entry);
    if (const char* hard = archive_entry_hardlink(entry)) {
      if (!safe_relative(hard)) return Error{"the update archive links outside its folder: " + name};
      // Tar names a hard link's target relative to the archive's root, so it needs the same prefix
      // as the entry's own path.
      archive_entry_set_hardlink(entry, (destination / hard).c_str());
    } else if (type == AE_IFLNK) {
      return Error{"the update archive holds a symbolic link, which a release never has: " + name};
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
      std::uint64_t entry_end = 0;
      while ((r = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
        // Sparse entries place blocks at offsets: the file grows to the block's end.
        const std::uint64_t block_end = static_cast<std::uint64_t>(offset) + size;
        // Holes count towards the limit: a 10-byte block at offset 90 needs 100 bytes of budget.
        if (offset < 0 || block_end > limits.max_bytes - unpacked) return Error{too_big};
        if (block_end > entry_end) entry_end = block_end;
        if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK) {
          return Error{"could not unpack " + name + ": " + archive_message(writer.get())};
        }
      }
      if (r != ARCHIVE_EOF) return Error{"the update archive is damaged: " + archive_message(reader.get())};
      // Charges the larger figure, so a sparse file declared as 100 bytes whose last block ends at
      // 40 still costs 100.
      unpacked += std::max<std::uint64_t>(entry_end, static_cast<std::uint64_t>(declared));
    }
    if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) {
      return Error{"could not unpack " + name + ": " + archive_message(writer.get())};
    }
  }
  // libarchive sets folder times and permissions only on close, so an error here still means an
  // incomplete unpack.
  if (archive_write_close(writer.get()) != ARCHIVE_OK) {
    return Error{"could not finish unpacking: " + archive_message(writer.get())};
  }
  if (entries == 0) return Error{"the update archive is empty"};
  return {};
}

}  // namespace corvella::updater
