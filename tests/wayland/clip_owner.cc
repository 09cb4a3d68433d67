// A native Wayland client that owns the clipboard with a text and a PNG
// image at once (wl-copy offers one type only), through the compositor's
// data control: `corvella_wl_clip_owner TEXT IMAGE.png`. Prints "owned" once
// the compositor holds its content and ends when another client takes the
// clipboard.
#include <signal.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace {

zwlr_data_control_manager_v1* manager = nullptr;
wl_seat* seat = nullptr;
std::string text, image;
bool cancelled = false;

void global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0) {
    manager = static_cast<zwlr_data_control_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
  } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !seat) {
    seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  }
}
void global_remove(void*, wl_registry*, uint32_t) {}

// A pipe may take fewer bytes than asked, so the loop goes on from done; an error ends it with the
// rest unsent.
void write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
}

// Each paste arrives here with a descriptor that is ours to close; the reader sees the end of the
// data only once it is closed. The offered types other than image/png all get the text.
void send(void*, zwlr_data_control_source_v1*, const char* mime_type, int32_t fd) {
  write_all(fd, std::strcmp(mime_type, "image/png") == 0 ? image : text);
  close(fd);
}
void cancel(void*, zwlr_data_control_source_v1*) { cancelled = true; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: corvella_wl_clip_owner TEXT IMAGE.png\n");
    return 2;
  }
  // A reader that closes its end early then makes write fail, instead of SIGPIPE ending this
  // process and dropping the clipboard.
  signal(SIGPIPE, SIG_IGN);
  text = argv[1];
  std::ifstream file(argv[2], std::ios::binary);
  image.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  if (image.empty()) {
    std::fprintf(stderr, "cannot read the image %s\n", argv[2]);
    return 2;
  }
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    std::fprintf(stderr, "no Wayland compositor\n");
    return 1;
  }
  // libwayland keeps the pointer and does not copy the listener, so it has to outlive the
  // registry; hence static.
  static const wl_registry_listener registry_listener{global, global_remove};
  wl_registry_add_listener(wl_display_get_registry(display), &registry_listener, nullptr);
  // Waits until the compositor has announced its globals, so that manager and seat are set, if it
  // has them, by the check below.
  wl_display_roundtrip(display);
  if (!manager || !seat) {
    std::fprintf(stderr, "the compositor offers no zwlr_data_control_manager_v1\n");
    return 1;
  }
  auto* device = zwlr_data_control_manager_v1_get_data_device(manager, seat);
  auto* source = zwlr_data_control_manager_v1_create_data_source(manager);
  static const zwlr_data_control_source_v1_listener source_listener{send, cancel};
  zwlr_data_control_source_v1_add_listener(source, &source_listener, nullptr);
  // Types have to be offered before set_selection; the protocol treats a later offer as an error.
  for (const char* type : {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "STRING", "TEXT", "image/png"}) {
    zwlr_data_control_source_v1_offer(source, type);
  }
  zwlr_data_control_device_v1_set_selection(device, source);
  // Without this wait, "owned" could be printed while the request still sits in the client's
  // buffer.
  wl_display_roundtrip(display);
  std::printf("owned\n");
  // Stdout into a pipe is block buffered, so a waiting script would not see the line until exit.
  std::fflush(stdout);
  // Dispatch blocks for events and runs send and cancel from here; a lost connection makes it
  // return -1 and ends the loop too.
  while (!cancelled && wl_display_dispatch(display) >= 0) {
  }
  wl_display_disconnect(display);
  return 0;
}
