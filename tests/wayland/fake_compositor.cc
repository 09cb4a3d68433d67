/*
 * Runs a small Wayland server inside the test's process, where clients set and read a clipboard
 * and a primary selection and the test does the same by direct calls. Protocol handlers find the
 * compositor through their resource's user data and pass requests to its methods, which keep one
 * slot per selection. Each change to a slot raises that selection's generation and goes to the
 * known devices as a fresh offer, so requests on older offers can be told apart. A GLib watch
 * serves the clients, so they get answers only while the test runs the default main context, as
 * iterate does.
 */
#include "tests/wayland/fake_compositor.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <stdlib.h>
#include <unistd.h>
#include <wayland-server.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "wlr-data-control-unstable-v1-server-protocol.h"

namespace corvella::testing {

using platform::Selection;

// Lives inside a SourceData, which is deleted with its resource. Slots hold bare pointers to it,
// so source_gone has to clear them first.
struct FakeCompositor::Source {
  wl_resource* resource = nullptr;
  std::vector<std::string> types;
};

namespace {

// Fits only resources whose user data is the compositor itself: the seat, the manager and the
// devices. Sources and offers carry their own structs, which this cast would misread.
FakeCompositor* owner_of(wl_resource* resource) {
  return static_cast<FakeCompositor*>(wl_resource_get_user_data(resource));
}

struct OfferData {
  FakeCompositor* owner;
  Selection selection;
  // The selection's count when the offer was made; receive compares it with the present one.
  unsigned generation;
};

// --- sources ---------------------------------------------------------------------

struct SourceData {
  FakeCompositor* owner;
  FakeCompositor::Source source;
};

void source_offer(wl_client*, wl_resource* resource, const char* type) {
  static_cast<SourceData*>(wl_resource_get_user_data(resource))->source.types.push_back(type);
}
void destroy_resource(wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }
const struct zwlr_data_control_source_v1_interface kSourceImpl = {source_offer, destroy_resource};

// --- devices ---------------------------------------------------------------------

FakeCompositor::Source* source_of(wl_resource* resource) {
  // A client clears a selection by sending a null source, which set_selection takes as empty.
  if (!resource) return nullptr;
  return &static_cast<SourceData*>(wl_resource_get_user_data(resource))->source;
}
void device_set_selection(wl_client*, wl_resource* device, wl_resource* source) {
  owner_of(device)->set_selection(Selection::clipboard, source_of(source));
}
void device_set_primary(wl_client*, wl_resource* device, wl_resource* source) {
  owner_of(device)->set_selection(Selection::primary, source_of(source));
}
const struct zwlr_data_control_device_v1_interface kDeviceImpl = {device_set_selection, destroy_resource,
                                                                  device_set_primary};

// --- offers ----------------------------------------------------------------------

void offer_receive(wl_client*, wl_resource* offer, const char* type, int32_t fd) {
  static_cast<OfferData*>(wl_resource_get_user_data(offer))->owner->receive(offer, type, fd);
}
const struct zwlr_data_control_offer_v1_interface kOfferImpl = {offer_receive, destroy_resource};

// --- the manager and the seat ------------------------------------------------------

void manager_create_source(wl_client* client, wl_resource* manager, uint32_t id) {
  wl_resource* resource = wl_resource_create(client, &zwlr_data_control_source_v1_interface, 1, id);
  auto* data = new SourceData{owner_of(manager), {}};
  data->source.resource = resource;
  // libwayland runs this handler on a destroy request and also when the client disconnects.
  // source_gone comes before the delete, so no slot is left pointing at freed memory.
  wl_resource_set_implementation(resource, &kSourceImpl, data, [](wl_resource* gone) {
    auto* whole = static_cast<SourceData*>(wl_resource_get_user_data(gone));
    whole->owner->source_gone(&whole->source);
    delete whole;
  });
}
void manager_get_device(wl_client* client, wl_resource* manager, uint32_t id, wl_resource*) {
  // The device takes the manager's version, by which announce decides whether it may send the
  // primary selection.
  wl_resource* device =
      wl_resource_create(client, &zwlr_data_control_device_v1_interface, wl_resource_get_version(manager), id);
  wl_resource_set_implementation(device, &kDeviceImpl, owner_of(manager),
                                 [](wl_resource* gone) { owner_of(gone)->remove_device(gone); });
  owner_of(manager)->add_device(device);
}
const struct zwlr_data_control_manager_v1_interface kManagerImpl = {manager_create_source, manager_get_device,
                                                                    destroy_resource};

void seat_nothing(wl_client*, wl_resource*, uint32_t) {}
const struct wl_seat_interface kSeatImpl = {seat_nothing, seat_nothing, seat_nothing, nullptr};

}  // namespace

FakeCompositor::FakeCompositor(bool data_control) {
  char folder[] = "/tmp/corvella-fake-compositor.XXXXXX";
  if (!mkdtemp(folder)) throw std::runtime_error("no temporary folder");
  runtime_ = folder;
  // libwayland puts its socket in XDG_RUNTIME_DIR, so this must be set before the socket is added.
  setenv("XDG_RUNTIME_DIR", folder, 1);
  display_ = wl_display_create();
  const char* name = wl_display_add_socket_auto(display_);
  if (!name) throw std::runtime_error("the fake compositor has no socket");
  socket_ = name;
  wl_global_create(display_, &wl_seat_interface, 1, this, [](wl_client* client, void* self, uint32_t version,
                                                              uint32_t id) {
    wl_resource* seat = wl_resource_create(client, &wl_seat_interface, static_cast<int>(version), id);
    wl_resource_set_implementation(seat, &kSeatImpl, self, nullptr);
  });
  if (data_control) {
    wl_global_create(display_, &zwlr_data_control_manager_v1_interface, 2, this,
                     [](wl_client* client, void* self, uint32_t version, uint32_t id) {
                       wl_resource* manager = wl_resource_create(client, &zwlr_data_control_manager_v1_interface,
                                                                 static_cast<int>(version), id);
                       wl_resource_set_implementation(manager, &kManagerImpl, self, nullptr);
                     });
  }
  // One descriptor stands for the listening socket and all clients. Dispatch with a timeout of 0
  // handles what is ready without waiting for more, and the flush sends the events that the
  // handlers queued.
  watch_ = g_unix_fd_add(
      wl_event_loop_get_fd(wl_display_get_event_loop(display_)), G_IO_IN,
      [](gint, GIOCondition, gpointer self) -> gboolean {
        auto* compositor = static_cast<FakeCompositor*>(self);
        wl_event_loop_dispatch(wl_display_get_event_loop(compositor->display_), 0);
        wl_display_flush_clients(compositor->display_);
        return G_SOURCE_CONTINUE;
      },
      this);
}

FakeCompositor::~FakeCompositor() {
  // The watch uses the display, so it goes first. Destroying the clients still runs handlers that
  // call source_gone and remove_device, so the slots and the device list must be intact here.
  g_source_remove(watch_);
  wl_display_destroy_clients(display_);
  wl_display_destroy(display_);
  std::error_code ignored;
  std::filesystem::remove_all(runtime_, ignored);
}

void FakeCompositor::iterate() {
  // A wake-up now and then, so a deadline is seen without any event.
  const guint tick = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
  wl_display_flush_clients(display_);
}

void FakeCompositor::own(Selection selection, std::map<std::string, std::string> forms) {
  Slot& slot = slots_[static_cast<int>(selection)];
  // The old source is told it lost the selection, but its client still has to destroy it. By then
  // the slot no longer points to it, so source_gone leaves the new content alone.
  if (slot.source) zwlr_data_control_source_v1_send_cancelled(slot.source->resource);
  slot = Slot{};
  slot.set = !forms.empty();
  slot.forms = std::move(forms);
  announce_all(selection);
}

std::vector<std::string> FakeCompositor::types(Selection selection) const {
  const Slot& slot = slots_[static_cast<int>(selection)];
  // A client's types keep the order in which it offered them; the compositor's own come sorted, as
  // keys of a map.
  if (slot.source) return slot.source->types;
  std::vector<std::string> out;
  for (const auto& [type, bytes] : slot.forms) out.push_back(type);
  return out;
}

bool FakeCompositor::empty(Selection selection) const { return !slots_[static_cast<int>(selection)].set; }

void FakeCompositor::set_selection(Selection selection, Source* source) {
  Slot& slot = slots_[static_cast<int>(selection)];
  // A client that sets the source already in place must not be told that it was cancelled.
  if (slot.source && slot.source != source) zwlr_data_control_source_v1_send_cancelled(slot.source->resource);
  slot = Slot{};
  slot.set = source != nullptr;
  slot.source = source;
  announce_all(selection);
}

void FakeCompositor::source_gone(Source* source) {
  // One source may fill both slots, so both are checked. A source replaced earlier matches neither
  // and causes no announcement.
  for (int i = 0; i < 2; ++i) {
    if (slots_[i].source == source) {
      slots_[i] = Slot{};
      announce_all(static_cast<Selection>(i));
    }
  }
}

void FakeCompositor::add_device(wl_resource* device) {
  devices_.push_back(device);
  announce(Selection::clipboard, device);
  announce(Selection::primary, device);
}

void FakeCompositor::remove_device(wl_resource* device) { std::erase(devices_, device); }

void FakeCompositor::announce_all(Selection selection) {
  // Raised before the offers are made, since each copies the number. If it was 4, the offers made
  // here carry 5 and receive turns away those that still carry 4.
  ++generation_[static_cast<int>(selection)];
  for (wl_resource* device : devices_) announce(selection, device);
  wl_display_flush_clients(display_);
}

void FakeCompositor::announce(Selection selection, wl_resource* device) {
  const bool primary = selection == Selection::primary;
  if (primary && wl_resource_get_version(device) < 2) return;
  if (empty(selection)) {
    if (primary) {
      zwlr_data_control_device_v1_send_primary_selection(device, nullptr);
    } else {
      zwlr_data_control_device_v1_send_selection(device, nullptr);
    }
    return;
  }
  wl_resource* offer = wl_resource_create(wl_resource_get_client(device), &zwlr_data_control_offer_v1_interface, 1, 0);
  wl_resource_set_implementation(offer, &kOfferImpl, new OfferData{this, selection, generation_[primary ? 1 : 0]},
                                 [](wl_resource* gone) { delete static_cast<OfferData*>(wl_resource_get_user_data(gone)); });
  // The protocol fixes this order: data_offer introduces the object, its types follow, and only
  // then does the selection event say what it is for.
  zwlr_data_control_device_v1_send_data_offer(device, offer);
  for (const auto& type : types(selection)) zwlr_data_control_offer_v1_send_offer(offer, type.c_str());
  if (primary) {
    zwlr_data_control_device_v1_send_primary_selection(device, offer);
  } else {
    zwlr_data_control_device_v1_send_selection(device, offer);
  }
}

void FakeCompositor::receive(wl_resource* offer, const std::string& type, int fd) {
  auto* data = static_cast<OfferData*>(wl_resource_get_user_data(offer));
  const Slot& slot = slots_[static_cast<int>(data->selection)];
  // The selection may have changed since the client got this offer. Closing the descriptor gives
  // it an end of file instead of content that the offer never described.
  if (data->generation != generation_[static_cast<int>(data->selection)] || !slot.set) {
    close(fd);
    return;
  }
  if (slot.source) {
    // The owning client writes straight into the asker's descriptor. libwayland duplicates it for
    // the event, so the copy here is closed; left open, it would keep the reader from seeing the
    // end.
    zwlr_data_control_source_v1_send_send(slot.source->resource, type.c_str(), fd);
    wl_display_flush_clients(display_);
    close(fd);
    return;
  }
  // The user's application: small forms, written at once.
  if (auto form = slot.forms.find(type); form != slot.forms.end()) {
    const std::string& bytes = form->second;
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
  }
  close(fd);
}

std::optional<std::string> FakeCompositor::read(Selection selection, const std::string& type) {
  const Slot& slot = slots_[static_cast<int>(selection)];
  if (!slot.set) return std::nullopt;
  int ends[2];
  // The read end must not block, because the owner may need this same main context to answer. The
  // write end that a client receives is non-blocking too.
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return std::nullopt;
  if (slot.source) {
    zwlr_data_control_source_v1_send_send(slot.source->resource, type.c_str(), ends[1]);
    wl_display_flush_clients(display_);
    close(ends[1]);
  } else {
    auto form = slot.forms.find(type);
    const std::string bytes = form == slot.forms.end() ? std::string() : form->second;
    const ssize_t written = write(ends[1], bytes.data(), bytes.size());
    close(ends[1]);
    // Nobody drains the pipe yet, so a form larger than its capacity gives a short count and the
    // result is none. An unknown type writes 0 of 0 bytes and reads back as an empty string.
    if (written != static_cast<ssize_t>(bytes.size())) {
      close(ends[0]);
      return std::nullopt;
    }
  }
  std::string bytes;
  bool ended = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ended && std::chrono::steady_clock::now() < end) {
    char buffer[65536];
    const ssize_t n = ::read(ends[0], buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      ended = true;
    } else if (errno == EAGAIN || errno == EINTR) {
      iterate();
    } else {
      break;
    }
  }
  close(ends[0]);
  // Bytes without an end of file are dropped, so a partial transfer counts as none.
  if (!ended) return std::nullopt;
  return bytes;
}

}  // namespace corvella::testing
