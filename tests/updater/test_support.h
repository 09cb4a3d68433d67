// Helpers for the updater tests: temporary folders, throwaway minisign keys,
// tar.gz archives built entry by entry, and a local HTTPS server.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace corvella::updater::testing {

using corvella::testing::TempDir;

// Runs a shell command; answers its exit status.
int run_command(const std::string& command);
std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& text);
std::string base64_file(const std::filesystem::path& path);
std::vector<std::uint8_t> bytes_of(const std::string& text);

// A key pair made by Debian's minisign in `folder` (no password).
struct KeyPair {
  std::filesystem::path public_file;
  std::filesystem::path secret_file;
  std::string public_base64;  // how the updater is configured
};
KeyPair make_key_pair(const std::filesystem::path& folder, const std::string& name);
// Signs `file` with minisign; answers the Base64 of the .minisig file.
std::string sign_file(const KeyPair& key, const std::filesystem::path& file, bool legacy = false,
                      const std::string& trusted_comment = "corvella test release");

struct ArchiveEntry {
  enum class Kind { file, folder, symlink, hardlink, char_device, fifo };
  ArchiveEntry(std::string path_in, Kind kind_in = Kind::file, std::string content_in = "", int mode_in = 0644)
      : path(std::move(path_in)), kind(kind_in), content(std::move(content_in)), mode(mode_in) {}
  std::string path;
  Kind kind;
  std::string content;  // file content, or the link target
  int mode;
};
std::vector<std::uint8_t> make_tar_gz(const std::vector<ArchiveEntry>& entries);

// Every path under `root`, relative to it, sorted.
std::vector<std::string> tree(const std::filesystem::path& root);

// An HTTPS server on 127.0.0.1 with a certificate made for the test.
class LocalHttpsServer {
 public:
  struct Reply {
    int status = 200;
    std::string body;
    std::string content_type = "application/octet-stream";
    bool chunked = false;  // no Content-Length
    // Sends the first piece of the body, then holds the answer open until
    // the server is destroyed: a download that is still running.
    bool stall = false;
  };
  explicit LocalHttpsServer(const std::filesystem::path& folder);
  ~LocalHttpsServer();
  // Served for `path` until replaced.
  void set(const std::string& path, Reply reply);
  std::string url(const std::string& path) const;
  const std::filesystem::path& ca_file() const { return cert_; }
  // Headers of the last request for `path`.
  std::map<std::string, std::string> last_headers(const std::string& path);

 private:
  struct Impl;
  std::filesystem::path cert_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace corvella::updater::testing
