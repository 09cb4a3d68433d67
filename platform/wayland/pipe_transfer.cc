#include "platform/wayland/pipe_transfer.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace corvella::platform::wayland {

namespace {

void set_nonblocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// write() to a pipe whose reader has gone raises SIGPIPE, which would end
// the whole program: it is held back on this thread for the write and
// taken if it came, so only this transfer ends.
ssize_t write_without_sigpipe(int fd, const char* data, std::size_t size) {
  sigset_t pipe_only, before;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  sigset_t pending;
  sigpending(&pending);
  const bool already_pending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe_only, &before);
  const ssize_t written = write(fd, data, size);
  const int saved_errno = errno;
  if (written < 0 && saved_errno == EPIPE && !already_pending) {
    const timespec none{0, 0};
    while (sigtimedwait(&pipe_only, nullptr, &none) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = saved_errno;
  return written;
}

struct PipeWrite {
  int fd;
  std::string bytes;
  std::size_t done = 0;
};

gboolean write_ready(gint fd, GIOCondition, gpointer user) {
  auto* job = static_cast<PipeWrite*>(user);
  while (job->done < job->bytes.size()) {
    const ssize_t n = write_without_sigpipe(fd, job->bytes.data() + job->done, job->bytes.size() - job->done);
    if (n > 0) {
      job->done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      return G_SOURCE_CONTINUE;
    } else {
      break;  // the reader went away
    }
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

void write_and_close(int fd, std::string bytes) {
  if (fd < 0) return;
  set_nonblocking(fd);
  auto* job = new PipeWrite{fd, std::move(bytes)};
  // Most answers fit the pipe at once; the rest waits for the reader.
  if (write_ready(fd, G_IO_OUT, job) == G_SOURCE_REMOVE) {
    close(fd);
    delete job;
    return;
  }
  g_unix_fd_add_full(G_PRIORITY_DEFAULT, fd, static_cast<GIOCondition>(G_IO_OUT | G_IO_ERR | G_IO_HUP), write_ready,
                     job, [](gpointer user) {
                       auto* done = static_cast<PipeWrite*>(user);
                       close(done->fd);
                       delete done;
                     });
}

std::unique_ptr<PipeRead> PipeRead::start(int fd, std::size_t limit, Done done) {
  std::unique_ptr<PipeRead> read(new PipeRead);
  read->fd_ = fd;
  read->limit_ = limit;
  read->done_ = std::move(done);
  set_nonblocking(fd);
  read->watch_ = g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_ERR | G_IO_HUP), on_ready, read.get());
  return read;
}

PipeRead::~PipeRead() {
  if (watch_) g_source_remove(watch_);
  if (fd_ >= 0) close(fd_);
}

gboolean PipeRead::on_ready(gint fd, GIOCondition, gpointer user) {
  auto* self = static_cast<PipeRead*>(user);
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      self->bytes_.append(buffer, static_cast<std::size_t>(n));
      if (self->bytes_.size() > self->limit_) {
        self->finish(false);
        return G_SOURCE_REMOVE;
      }
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      return G_SOURCE_CONTINUE;
    } else {
      // The end, or a writer that failed: what came is what there is.
      self->finish(n == 0);
      return G_SOURCE_REMOVE;
    }
  }
}

void PipeRead::finish(bool whole) {
  watch_ = 0;  // the caller removes the source
  close(fd_);
  fd_ = -1;
  auto done = std::move(done_);
  done_ = nullptr;
  // done may destroy this object.
  if (done) done(std::move(bytes_), whole);
}

}  // namespace corvella::platform::wayland
