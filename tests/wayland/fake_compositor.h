// A compositor of the test's own, in the test's process and on its GLib main
// loop: a seat and the wlr data control manager, nothing else. It holds a
// clipboard and a primary selection, plays the user's application (content it
// owns itself) and the paste's target (reads of what a client offers).
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

struct wl_display;
struct wl_resource;
struct wl_client;

namespace corvella::testing {

class FakeCompositor {
 public:
  // data_control: whether the manager is advertised at all.
  explicit FakeCompositor(bool data_control = true);
  ~FakeCompositor();
  FakeCompositor(const FakeCompositor&) = delete;
  FakeCompositor& operator=(const FakeCompositor&) = delete;

  // The socket's name, for WAYLAND_DISPLAY.
  const std::string& socket() const { return socket_; }

  // The user's application takes the selection with these forms (MIME type
  // to bytes); none clears it.
  void own(platform::Selection selection, std::map<std::string, std::string> forms);
  // The MIME types the selection offers now; none when it is empty.
  std::vector<std::string> types(platform::Selection selection) const;
  bool empty(platform::Selection selection) const;
  // Reads one type as a pasting client does, serving the loop meanwhile;
  // none when the owner closed without a byte within the deadline.
  std::optional<std::string> read(platform::Selection selection, const std::string& type);

  // Serves the loop until the condition holds or the deadline passes.
  template <typename Condition>
  bool run_until(Condition condition, std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      iterate();
    }
    return true;
  }

  struct Source;  // a client's data source
  struct Slot {
    bool set = false;
    Source* source = nullptr;                  // a client's, or
    std::map<std::string, std::string> forms;  // the compositor's own
  };
  struct Device {
    wl_resource* resource;
  };

  // Called by the protocol handlers.
  void set_selection(platform::Selection selection, Source* source);
  void source_gone(Source* source);
  void add_device(wl_resource* device);
  void remove_device(wl_resource* device);
  void receive(wl_resource* offer, const std::string& type, int fd);
  wl_display* display() const { return display_; }

 private:
  void iterate();
  void announce(platform::Selection selection, wl_resource* device);
  void announce_all(platform::Selection selection);

  wl_display* display_ = nullptr;
  std::filesystem::path runtime_;
  std::string socket_;
  unsigned watch_ = 0;
  unsigned generation_[2] = {0, 0};
  Slot slots_[2];
  std::vector<wl_resource*> devices_;
};

}  // namespace corvella::testing
