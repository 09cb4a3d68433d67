// The two ends of a clipboard transfer on the GLib main loop: the data goes
// through a pipe whose other end belongs to another client, which may be
// slow, stop reading, or never write. Neither end ever blocks the loop.
#pragma once

#include <glib.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace corvella::platform::wayland {

// Writes the bytes to fd and closes it; a reader that goes away early only
// ends the write (no SIGPIPE). Owns fd from the call on.
void write_and_close(int fd, std::string bytes);

// Reads fd to its end (or until more than `limit` bytes came) and closes it.
class PipeRead {
 public:
  // whole: the writer closed its end; false when the limit stopped the reading.
  using Done = std::function<void(std::string bytes, bool whole)>;
  // Owns fd from the call on; done runs on the main loop, once, unless the
  // read is cancelled first.
  static std::unique_ptr<PipeRead> start(int fd, std::size_t limit, Done done);
  ~PipeRead();  // cancels: closes fd, done never runs
  PipeRead(const PipeRead&) = delete;
  PipeRead& operator=(const PipeRead&) = delete;

 private:
  PipeRead() = default;
  static gboolean on_ready(gint fd, GIOCondition condition, gpointer self);
  void finish(bool whole);

  int fd_ = -1;
  guint watch_ = 0;
  std::size_t limit_ = 0;
  std::string bytes_;
  Done done_;
};

}  // namespace corvella::platform::wayland
