// The command line's copy: X11 has no clipboard storage, only owners, so a
// process that exits takes its text with it. A detached child owns the
// clipboard instead, until another owner (or a clipboard manager) takes it.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <gtk/gtk.h>

#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/keeper_report.h"

namespace corvella::platform {

namespace {

// Long enough for a slow clipboard owner to answer the read of its text.
constexpr std::chrono::seconds kKeeperStartLimit{10};

void write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void serve_text(GtkClipboard*, GtkSelectionData* selection, guint, gpointer data) {
  const auto* text = static_cast<const std::string*>(data);
  gtk_selection_data_set_text(selection, text->data(), static_cast<gint>(text->size()));
}

// Another owner took the clipboard: nothing left to keep.
void clipboard_taken(GtkClipboard*, gpointer) { gtk_main_quit(); }

// Runs in the detached child and reports each step on the pipe.
[[noreturn]] void keep_in_child(int report, const MakeClipboardText& make_text) {
  write_all(report, "P" + std::to_string(getpid()) + "\n");
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    write_all(report, kKeeperFailed + std::string("cannot open the X display") +
                          (display && *display ? std::string(" '") + display + "'" : " (DISPLAY is not set)") +
                          "; the clipboard needs a graphical desktop");
    _exit(1);
  }
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gchar* current = gtk_clipboard_wait_for_text(clipboard);
  write_all(report, std::string(1, kKeeperRead));
  std::optional<std::string> current_text;
  if (current) current_text.emplace(current);
  g_free(current);
  auto made = make_text(std::move(current_text));
  if (!made) {
    write_all(report, kKeeperFailed + made.error().message);
    _exit(1);
  }
  write_all(report, std::string(1, kKeeperFilled));
  auto* text = new std::string(std::move(*made));
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_text_targets(list, 0);
  gint count = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
  const bool owned = gtk_clipboard_set_with_data(clipboard, targets, static_cast<guint>(count), serve_text,
                                                 clipboard_taken, text);
  gtk_target_table_free(targets, count);
  gtk_target_list_unref(list);
  if (!owned) {
    write_all(report, kKeeperFailed + std::string("the X server refused the clipboard to Corvella"));
    _exit(1);
  }
  // A clipboard manager, where one runs, copies the text and takes over.
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  gdk_display_flush(gdk_display_get_default());
  write_all(report, std::string(1, kKeeperKept));
  close(report);
  gtk_main();
  _exit(0);
}

// Waits for the keeper's report (see KeeperReport): ok once it owns the
// clipboard, else why not.
Status read_report(int fd) {
  KeeperReport report;
  const auto deadline = std::chrono::steady_clock::now() + kKeeperStartLimit;
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      if (report.keeper() > 0) kill(static_cast<pid_t>(report.keeper()), SIGKILL);
      return report.timed_out(kKeeperStartLimit);
    }
    pollfd readable{fd, POLLIN, 0};
    const int ready = poll(&readable, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char buffer[512];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    report.add(std::string_view(buffer, static_cast<std::size_t>(n)));
    if (report.kept()) return {};
  }
  return report.ended();
}

}  // namespace

Status GtkPlatform::keep_clipboard_text(const MakeClipboardText& make_text) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return Error{std::string("cannot start the clipboard process: ") + std::strerror(errno)};
  const pid_t first = fork();
  if (first < 0) {
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return Error{std::string("cannot start the clipboard process: ") + std::strerror(errno)};
  }
  if (first == 0) {
    // Detached twice over, so the keeper is nobody's child and holds no
    // terminal or pipe of the shell that ran the command.
    close(pipe_fds[0]);
    setsid();
    const pid_t keeper = fork();
    if (keeper != 0) _exit(keeper < 0 ? 1 : 0);
    const int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
      dup2(null_fd, STDIN_FILENO);
      dup2(null_fd, STDOUT_FILENO);
      dup2(null_fd, STDERR_FILENO);
      if (null_fd > STDERR_FILENO) close(null_fd);
    }
    if (chdir("/") != 0) _exit(1);
    keep_in_child(pipe_fds[1], make_text);
  }
  close(pipe_fds[1]);
  int first_status = 0;
  while (waitpid(first, &first_status, 0) < 0 && errno == EINTR) {
  }
  Status kept = read_report(pipe_fds[0]);
  close(pipe_fds[0]);
  return kept;
}

}  // namespace corvella::platform
