// The compositor's data control (wlr-data-control, as KWin and the wlroots
// compositors offer it): reads and sets the seat's clipboard and primary
// selection with no window and no focus, which an XWayland client cannot do
// while a native Wayland window is active. Its own connection to the
// compositor, served on the GLib main loop; main thread only.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glib.h>

#include "common/result.h"
#include "platform/platform.h"

struct wl_display;
struct wl_registry;
struct wl_seat;
struct wl_callback;
struct zwlr_data_control_manager_v1;
struct zwlr_data_control_device_v1;
struct zwlr_data_control_offer_v1;
struct zwlr_data_control_source_v1;

namespace corvella::platform::wayland {

class DataControl {
 public:
  using Log = std::function<void(const std::string&)>;

  // Connects to the compositor named by WAYLAND_DISPLAY and asks for its
  // globals; ready() once the answer names data control. An error when there
  // is no compositor to connect to.
  static Result<std::unique_ptr<DataControl>> connect(Log log);
  ~DataControl();
  DataControl(const DataControl&) = delete;
  DataControl& operator=(const DataControl&) = delete;

  // Bound and still connected.
  bool ready() const { return device_ != nullptr && !lost_; }

  // As Platform::save_selection: every MIME type the selection offers.
  void save(Selection selection, std::size_t cap, std::chrono::milliseconds time_limit,
            std::function<void(SavedSelection)> done);
  // As Platform::offer_passing_text; on_read runs when a client asks for the text.
  Status offer_text(Selection selection, const std::string& text, std::function<void()> on_read);
  // As Platform::restore_selection, for what offer_text() put there.
  Result<bool> restore(Selection selection, const SavedSelection& saved);

 private:
  struct Offer;
  struct Source;
  struct SaveJob;

  explicit DataControl(wl_display* display, Log log);
  void flush();
  void lose(const std::string& why);
  Result<zwlr_data_control_source_v1*> set(Selection selection, std::unique_ptr<Source> source);
  void read_next(const std::shared_ptr<SaveJob>& job);

  static gboolean on_events(gint fd, GIOCondition condition, gpointer self);
  static gboolean on_writable(gint fd, GIOCondition condition, gpointer self);
  static void on_global(void* self, wl_registry* registry, uint32_t name, const char* interface, uint32_t version);
  static void on_global_remove(void* self, wl_registry* registry, uint32_t name);
  static void on_globals_done(void* self, wl_callback* callback, uint32_t);
  static void on_data_offer(void* self, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer);
  static void on_selection(void* self, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer);
  static void on_primary_selection(void* self, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer);
  static void on_finished(void* self, zwlr_data_control_device_v1*);
  static void on_offer_type(void* self, zwlr_data_control_offer_v1* offer, const char* mime_type);
  static void on_send(void* self, zwlr_data_control_source_v1* source, const char* mime_type, int32_t fd);
  static void on_cancelled(void* self, zwlr_data_control_source_v1* source);
  void selection_changed(Selection selection, zwlr_data_control_offer_v1* offer);

  wl_display* display_;
  Log log_;
  guint events_watch_ = 0;
  guint write_watch_ = 0;
  bool lost_ = false;
  wl_registry* registry_ = nullptr;
  wl_callback* globals_done_ = nullptr;
  wl_seat* seat_ = nullptr;
  zwlr_data_control_manager_v1* manager_ = nullptr;
  uint32_t manager_version_ = 0;
  zwlr_data_control_device_v1* device_ = nullptr;
  // Offers introduced but not yet named as a selection, with their types.
  std::map<zwlr_data_control_offer_v1*, std::shared_ptr<Offer>> introduced_;
  std::shared_ptr<Offer> current_[2];  // the selection now, per Selection
  // Corvella's own sources, until the compositor cancels them.
  std::map<zwlr_data_control_source_v1*, std::unique_ptr<Source>> sources_;
  zwlr_data_control_source_v1* passing_[2] = {nullptr, nullptr};  // the paste's text, while it is there
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace corvella::platform::wayland
