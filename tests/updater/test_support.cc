/*
 * Builds what the updater tests need from real tools: minisign key pairs and signatures, tar.gz
 * archives packed in memory with libarchive, and an HTTPS server with its own certificate. Keys,
 * signatures and certificates come from shell commands that write files, which are then read back
 * and, for minisign, turned into Base64. The server answers on its own threads from a table that
 * set() fills, so the table, the recorded headers and the closing flag share one mutex. Its
 * destructor must release stalled answers before it can stop the server.
 */
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT  // the local test server speaks HTTPS
#endif
#include "tests/updater/test_support.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <sstream>
#include <chrono>
#include <thread>

namespace corvella::updater::testing {

namespace fs = std::filesystem;

int run_command(const std::string& command) {
  const int status = std::system(command.c_str());
  // A command that did not end by itself, for example one killed by a signal, gives -1, so it
  // can't be mistaken for success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string base64_file(const fs::path& path) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::string in = read_file(path);
  std::string out;
  std::size_t i = 0;
  // Full groups of three bytes become four characters: "Man" gives "TWFu". Adding to i instead of
  // subtracting from size() keeps the unsigned arithmetic from wrapping on inputs shorter than two
  // bytes.
  for (; i + 2 < in.size(); i += 3) {
    // The casts matter where char is signed: a byte of 0x80 or above would otherwise be
    // sign-extended and spill into the bits of its neighbours.
    const unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                       static_cast<unsigned char>(in[i + 2]);
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], kAlphabet[v & 63]};
  }
  // One or two bytes may be left over. The missing bytes count as zero and "=" fills the group:
  // "M" gives "TQ==", "Ma" gives "TWE=".
  if (i + 1 == in.size()) {
    const unsigned v = static_cast<unsigned char>(in[i]) << 16;
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == in.size()) {
    const unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8);
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], '='};
  }
  return out;
}

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

KeyPair make_key_pair(const fs::path& folder, const std::string& name) {
  KeyPair key{folder / (name + ".pub"), folder / (name + ".key"), ""};
  // -W makes a key without a password, so minisign does not stop to ask for one. The paths stand
  // in single quotes and must not contain one themselves.
  const int status = run_command("minisign -G -W -p '" + key.public_file.string() + "' -s '" +
                                 key.secret_file.string() + "' >/dev/null 2>&1");
  EXPECT_EQ(status, 0) << "minisign -G";
  key.public_base64 = base64_file(key.public_file);
  return key;
}

std::string sign_file(const KeyPair& key, const fs::path& file, bool legacy, const std::string& trusted_comment) {
  // The signature goes next to the signed file, and signing the same file again replaces it. Tests
  // that need the earlier text must read it first.
  const fs::path sig = file.string() + ".minisig";
  const int status = run_command(std::string("minisign -S ") + (legacy ? "-l " : "") + "-s '" +
                                 key.secret_file.string() + "' -t '" + trusted_comment + "' -m '" + file.string() +
                                 "' -x '" + sig.string() + "' >/dev/null 2>&1");
  EXPECT_EQ(status, 0) << "minisign -S";
  return base64_file(sig);
}

std::vector<std::uint8_t> make_tar_gz(const std::vector<ArchiveEntry>& entries) {
  // Room for the compressed archive, which must fit in 64 MiB. The contents may be far larger when
  // they compress well, as zeros do.
  std::vector<std::uint8_t> out(64 * 1024 * 1024);
  std::size_t used = 0;
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  // Fastest level: the tests pack hundreds of megabytes of zeros.
  archive_write_set_filter_option(a, "gzip", "compression-level", "1");
  archive_write_set_format_pax_restricted(a);
  archive_write_open_memory(a, out.data(), out.size(), &used);
  for (const auto& item : entries) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, item.path.c_str());
    archive_entry_set_perm(e, item.mode);
    switch (item.kind) {
      case ArchiveEntry::Kind::file:
        archive_entry_set_filetype(e, AE_IFREG);
        // The tar header comes before the data and states its length, so the size must be set
        // before archive_write_header().
        archive_entry_set_size(e, static_cast<la_int64_t>(item.content.size()));
        break;
      case ArchiveEntry::Kind::folder:
        archive_entry_set_filetype(e, AE_IFDIR);
        break;
      case ArchiveEntry::Kind::symlink:
        archive_entry_set_filetype(e, AE_IFLNK);
        archive_entry_set_symlink(e, item.content.c_str());
        break;
      case ArchiveEntry::Kind::hardlink:
        // A hard link is stored as a regular file entry that names its target; no size is set and
        // no data follows.
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_hardlink(e, item.content.c_str());
        break;
      case ArchiveEntry::Kind::char_device:
        archive_entry_set_filetype(e, AE_IFCHR);
        archive_entry_set_rdev(e, makedev(1, 3));
        break;
      case ArchiveEntry::Kind::fifo:
        archive_entry_set_filetype(e, AE_IFIFO);
        break;
    }
    archive_write_header(a, e);
    // Only regular files carry data. For links, `content` is the target and is already in the
    // header.
    if (item.kind == ArchiveEntry::Kind::file && !item.content.empty()) {
      archive_write_data(a, item.content.data(), item.content.size());
    }
    archive_entry_free(e);
  }
  // Closing writes out what gzip still holds and the end of the archive, so `used` is final only
  // after this.
  archive_write_close(a);
  archive_write_free(a);
  out.resize(used);
  return out;
}

std::vector<std::string> tree(const fs::path& root) {
  std::vector<std::string> paths;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    paths.push_back(fs::relative(it->path(), root).string());
  }
  // Directory iteration has no fixed order; sorting lets tests compare the result with a literal
  // list.
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Shared between the test's thread and the server's. `mutex` guards replies, headers and closing;
// `port` is set before the listening thread starts and does not change after that.
struct LocalHttpsServer::Impl {
  std::unique_ptr<httplib::SSLServer> server;
  std::thread thread;
  int port = 0;
  std::mutex mutex;
  std::map<std::string, Reply> replies;
  std::map<std::string, std::map<std::string, std::string>> headers;
  std::condition_variable closing_wake;
  bool closing = false;  // stalled answers end once it is set
};

LocalHttpsServer::LocalHttpsServer(const fs::path& folder) : impl_(std::make_unique<Impl>()) {
  cert_ = folder / "server.crt";
  const fs::path key = folder / "server.key";
  // A self-signed certificate for 127.0.0.1, made for this test only.
  const int made = run_command("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj "
                               "/CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
                               key.string() + "' -out '" + cert_.string() + "' >/dev/null 2>&1");
  EXPECT_EQ(made, 0) << "openssl req";
  impl_->server = std::make_unique<httplib::SSLServer>(cert_.c_str(), key.c_str());
  // One handler takes GET requests for any path and looks the answer up at request time, so set()
  // can change answers while the server runs.
  impl_->server->Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
    Reply reply;
    {
      // Held only to record the headers and copy the reply. Sending happens without the lock, so a
      // slow download does not block set() or other requests.
      std::lock_guard lock(impl_->mutex);
      auto& seen = impl_->headers[request.path];
      // Forgets the previous request, so a header it sent and this one lacks does not linger. This
      // happens before the lookup, so requests answered with 404 are recorded too.
      seen.clear();
      for (const auto& [name, value] : request.headers) seen[name] = value;
      auto found = impl_->replies.find(request.path);
      if (found == impl_->replies.end()) {
        response.status = 404;
        return;
      }
      reply = found->second;
    }
    response.status = reply.status;
    if (reply.stall) {
      // The provider runs after this handler has returned and `reply` is gone, so it shares
      // ownership of the body.
      auto body = std::make_shared<std::string>(reply.body);
      response.set_chunked_content_provider(reply.content_type, [this, body](std::size_t offset,
                                                                              httplib::DataSink& sink) {
        constexpr std::size_t kFirstPiece = 4096;
        if (offset == 0) {
          sink.write(body->data(), std::min(kFirstPiece, body->size()));
          return true;
        }
        // Called again once the first piece is out. The wait gives up the mutex while it sleeps,
        // so other requests go on until the destructor sets `closing`.
        std::unique_lock lock(impl_->mutex);
        impl_->closing_wake.wait(lock, [this] { return impl_->closing; });
        return false;  // the connection is dropped, never finished
      });
    } else if (reply.chunked) {
      auto body = std::make_shared<std::string>(reply.body);
      response.set_chunked_content_provider(reply.content_type, [body](std::size_t offset, httplib::DataSink& sink) {
        // Small pieces so progress arrives in several chunks.
        constexpr std::size_t kPiece = 4096;
        // `offset` counts the body bytes sent so far. A body of 10000 bytes goes out as 4096, 4096
        // and 1808, and the next call ends the answer.
        if (offset >= body->size()) {
          sink.done();
          return true;
        }
        const std::size_t n = std::min(kPiece, body->size() - offset);
        sink.write(body->data() + offset, n);
        return true;
      });
    } else if (!reply.body.empty()) {
      // Sent with its length, unlike the two branches above. An empty body skips this, so a 204
      // goes out with its status alone.
      response.set_content(reply.body, reply.content_type);
    }
  });
  // The system picks a free port, so parallel test runs do not collide. Binding here, before the
  // thread starts, makes the port known to url() as soon as the constructor returns.
  impl_->port = impl_->server->bind_to_any_port("127.0.0.1");
  EXPECT_GT(impl_->port, 0);
  impl_->thread = std::thread([this] { impl_->server->listen_after_bind(); });
  // Requests wait in the listen backlog until the loop runs, but a stop() before it would be lost.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!impl_->server->is_running() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
}

LocalHttpsServer::~LocalHttpsServer() {
  {
    // Set under the mutex so that a stalled answer can't check the flag, miss the change and then
    // sleep through the notification.
    std::lock_guard lock(impl_->mutex);
    impl_->closing = true;
  }
  impl_->closing_wake.notify_all();
  // Comes after the wake-up: the listening thread ends only when its running answers have ended,
  // so a stalled one would keep join() waiting forever.
  impl_->server->stop();
  impl_->thread.join();
}

void LocalHttpsServer::set(const std::string& path, Reply reply) {
  std::lock_guard lock(impl_->mutex);
  impl_->replies[path] = std::move(reply);
}

std::string LocalHttpsServer::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(impl_->port) + path;
}

std::map<std::string, std::string> LocalHttpsServer::last_headers(const std::string& path) {
  std::lock_guard lock(impl_->mutex);
  // A path that was never requested yields an empty map. Names keep the spelling the client sent,
  // and lookups in the returned map are case-sensitive.
  return impl_->headers[path];
}

}  // namespace corvella::updater::testing
