/*
 * Keeps its own Wayland connection on the GLib main loop and uses the data-control protocol to
 * read a selection, offer the paste's text and put the old content back. The constructor only
 * queues requests; the device is made later, once the globals are listed. Incoming offers wait in
 * introduced_ until a selection event moves them to current_, from which save() reads one pipe
 * after another. Outgoing content lives in sources_ until it is cancelled, and passing_ tells
 * restore() whether the paste's text is still in place. So the order is save, offer, restore. A
 * broken connection ends in lose().
 */
#include "platform/wayland/data_control.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/selection_save.h"
#include "platform/wayland/pipe_transfer.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace corvella::platform::wayland {

namespace {

// Marks on the passing text that clipboard managers honour (see the X11
// side): Klipper and others skip a content with the password hint, CopyQ
// one whose application/x-copyq-hidden is "1".
constexpr const char* kPasswordHint = "x-kde-passwordManagerHint";
constexpr const char* kCopyqHidden = "application/x-copyq-hidden";
// The text types Wayland clients and the XWayland bridge ask for.
constexpr std::array<const char*, 5> kTextTypes = {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "STRING",
                                                   "TEXT"};

std::string selection_name(Selection selection) {
  return selection == Selection::primary ? "the primary selection" : "the clipboard";
}

}  // namespace

// Shared between current_ and any save reading from it, so a selection that changes in the middle
// of a save does not destroy the proxy under the reader.
struct DataControl::Offer {
  zwlr_data_control_offer_v1* proxy = nullptr;
  std::vector<std::string> types;
  std::shared_ptr<bool> alive;  // the connection's: a proxy outliving it is only forgotten
  ~Offer() {
    if (proxy && *alive) zwlr_data_control_offer_v1_destroy(proxy);
  }
};

// The passing flag picks the fields on_send() answers from: text and on_read when set, forms
// otherwise. Erasing a Source does not destroy its proxy; whoever erases it has to do that as
// well.
struct DataControl::Source {
  zwlr_data_control_source_v1* proxy = nullptr;
  bool passing = false;  // the paste's text, or the user's content given back
  std::string text;
  std::function<void()> on_read;
  std::vector<SelectionForm> forms;
};

// One save in progress: the types are read one after the other, so the cap
// can stop the reading and the time limit leaves the rest out.
struct DataControl::SaveJob {
  // Valid only while *alive is true; a read may end after the DataControl is gone.
  DataControl* owner = nullptr;
  std::shared_ptr<bool> alive;
  std::shared_ptr<Offer> offer;
  SelectionSaver saver;
  std::size_t cap = 0;
  // Bytes read so far, used to work out the room left for the next form. It is not lowered when
  // the saver drops forms, which does no harm: from then on only text is read, and text has no
  // limit.
  std::size_t total = 0;
  std::vector<std::string> types;
  std::size_t next = 0;
  std::unique_ptr<PipeRead> reading;
  std::function<void(SavedSelection)> done;
  guint timer = 0;
  bool finished = false;

  explicit SaveJob(std::size_t limit) : saver(limit), cap(limit) {}

  // Reached from the timer, from an idle callback, or from a read that outlived its owner. The
  // first caller wins, so done runs once.
  void finish() {
    if (finished) return;
    finished = true;
    if (timer) g_source_remove(timer);
    timer = 0;
    reading.reset();
    // next moves on only after a read has ended, so a type cut off by the timer is reported too:
    // with A, B, C and a timeout during B, A is kept and B and C are unread. After a complete run
    // the loop has nothing to do.
    for (; next < types.size(); ++next) {
      if (saver.wants(types[next])) saver.unread(types[next]);
    }
    auto callback = std::move(done);
    callback(saver.take());
  }
};

// Success means the socket is connected, no more; whether the compositor has data control is
// learned in on_globals_done(). The null name lets the library pick the display from the
// environment.
Result<std::unique_ptr<DataControl>> DataControl::connect(Log log) {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    return Error{std::string("cannot connect to the Wayland compositor") + (name ? std::string(" '") + name + "'" : "") +
                 ": " + std::strerror(errno)};
  }
  std::unique_ptr<DataControl> control(new DataControl(display, std::move(log)));
  return control;
}

// The listener tables are static because libwayland keeps the pointer it is given and calls
// through it for the proxy's whole life.
DataControl::DataControl(wl_display* display, Log log) : display_(display), log_(std::move(log)) {
  static const wl_registry_listener registry_listener{on_global, on_global_remove};
  static const wl_callback_listener done_listener{on_globals_done};
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &registry_listener, this);
  // The globals come before this answer; nothing waits for it.
  globals_done_ = wl_display_sync(display_);
  wl_callback_add_listener(globals_done_, &done_listener, this);
  events_watch_ = g_unix_fd_add(wl_display_get_fd(display_), static_cast<GIOCondition>(G_IO_IN | G_IO_ERR | G_IO_HUP),
                                on_events, this);
  // Sends the registry and sync requests now. They would otherwise sit in the client's buffer, and
  // the loop would wait for events nobody had asked for.
  flush();
}

// Order matters: the watches go first so that no callback meets a half-destroyed object, the
// offers go while *alive_ is still true so that their proxies are destroyed, and the display
// closes last because every proxy depends on it.
DataControl::~DataControl() {
  if (events_watch_) g_source_remove(events_watch_);
  if (write_watch_) g_source_remove(write_watch_);
  for (auto& [proxy, source] : sources_) zwlr_data_control_source_v1_destroy(proxy);
  sources_.clear();
  current_[0].reset();
  current_[1].reset();
  introduced_.clear();
  *alive_ = false;  // offers a save still holds are forgotten, not destroyed
  if (device_) zwlr_data_control_device_v1_destroy(device_);
  if (manager_) zwlr_data_control_manager_v1_destroy(manager_);
  if (seat_) wl_seat_destroy(seat_);
  if (globals_done_) wl_callback_destroy(globals_done_);
  if (registry_) wl_registry_destroy(registry_);
  wl_display_flush(display_);
  wl_display_disconnect(display_);
}

// --- the connection -----------------------------------------------------------

void DataControl::flush() {
  // With a write watch pending, on_writable() empties the same buffer, newly queued requests
  // included, so a second watch is not needed.
  if (lost_ || write_watch_) return;
  if (wl_display_flush(display_) >= 0) return;
  if (errno != EAGAIN) {
    lose(std::strerror(errno));
    return;
  }
  // The compositor reads slowly: the rest goes once the socket takes it.
  write_watch_ = g_unix_fd_add(wl_display_get_fd(display_), G_IO_OUT, on_writable, this);
}

gboolean DataControl::on_writable(gint, GIOCondition, gpointer user) {
  auto* self = static_cast<DataControl*>(user);
  if (wl_display_flush(self->display_) >= 0) {
    self->write_watch_ = 0;
    return G_SOURCE_REMOVE;
  }
  if (errno == EAGAIN) return G_SOURCE_CONTINUE;
  // Cleared before lose(), which would otherwise remove the source that is running now; the return
  // value removes it.
  self->write_watch_ = 0;
  self->lose(std::strerror(errno));
  return G_SOURCE_REMOVE;
}

gboolean DataControl::on_events(gint, GIOCondition, gpointer user) {
  auto* self = static_cast<DataControl*>(user);
  wl_display* display = self->display_;
  // Reads only what has come: the socket is read without waiting.
  while (wl_display_prepare_read(display) != 0) {
    // wl_display_prepare_read() refuses while events are still queued, so those are dispatched
    // first, until the queue is empty.
    if (wl_display_dispatch_pending(display) < 0) break;
  }
  const bool read = wl_display_read_events(display) >= 0;
  const bool dispatched = read && wl_display_dispatch_pending(display) >= 0;
  if (!dispatched || wl_display_get_error(display) != 0) {
    const int error = wl_display_get_error(display);
    self->events_watch_ = 0;
    self->lose(error ? std::strerror(error) : "the compositor closed the connection");
    return G_SOURCE_REMOVE;
  }
  // The handlers just dispatched may have queued requests, such as creating the device or
  // destroying an old offer.
  self->flush();
  return G_SOURCE_CONTINUE;
}

// Logs once and stops the watches but does not disconnect: the display and its proxies stay valid
// for the saves and sources that still refer to them, until the destructor.
void DataControl::lose(const std::string& why) {
  if (lost_) return;
  lost_ = true;
  if (events_watch_) g_source_remove(events_watch_);
  events_watch_ = 0;
  if (write_watch_) g_source_remove(write_watch_);
  write_watch_ = 0;
  log_("The connection to the compositor's data control ended (" + why +
       "); the clipboard is no longer put back after a paste into a native Wayland window");
}

void DataControl::on_global(void* user, wl_registry* registry, uint32_t name, const char* interface,
                            uint32_t version) {
  auto* self = static_cast<DataControl*>(user);
  if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0 && !self->manager_) {
    // Version 2 is the newest this code speaks and the one that brought the primary selection. A
    // compositor that offers 1 is bound at 1, and set() then refuses the primary selection.
    self->manager_version_ = std::min<uint32_t>(version, 2);
    self->manager_ = static_cast<zwlr_data_control_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, self->manager_version_));
  } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->seat_) {
    self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  }
}

// The slot has to be filled, since libwayland calls it whenever a global goes away.
void DataControl::on_global_remove(void*, wl_registry*, uint32_t) {}

void DataControl::on_globals_done(void* user, wl_callback* callback, uint32_t) {
  static const zwlr_data_control_device_v1_listener device_listener{on_data_offer, on_selection, on_finished,
                                                                    on_primary_selection};
  auto* self = static_cast<DataControl*>(user);
  wl_callback_destroy(callback);
  // The callback is destroyed here, so the destructor must not find it again.
  self->globals_done_ = nullptr;
  if (!self->manager_ || !self->seat_) {
    self->log_(std::string("The compositor offers no data control (zwlr_data_control_manager_v1") +
               (self->seat_ ? "" : ", nor a seat") +
               "): the clipboard is put back after a paste only while an X11 window is active");
    return;
  }
  // Needs both manager and seat, whose order in the registry is not fixed; that is why it waits
  // for the sync answer. The listener is added before the next dispatch, so no selection event is
  // missed.
  self->device_ = zwlr_data_control_manager_v1_get_data_device(self->manager_, self->seat_);
  zwlr_data_control_device_v1_add_listener(self->device_, &device_listener, self);
  self->log_("The clipboard is saved and put back through the compositor's data control "
             "(zwlr_data_control_manager_v1)");
}

// --- what the selections offer --------------------------------------------------

void DataControl::on_data_offer(void* user, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* proxy) {
  // The compositor introduces an offer, lists its types, and then names it in a selection event.
  // Until that last step it is not known which selection it belongs to, so it waits here under its
  // proxy.
  static const zwlr_data_control_offer_v1_listener offer_listener{on_offer_type};
  auto* self = static_cast<DataControl*>(user);
  auto offer = std::make_shared<Offer>();
  offer->proxy = proxy;
  offer->alive = self->alive_;
  zwlr_data_control_offer_v1_add_listener(proxy, &offer_listener, self);
  self->introduced_[proxy] = std::move(offer);
}

void DataControl::on_offer_type(void* user, zwlr_data_control_offer_v1* proxy, const char* mime_type) {
  auto* self = static_cast<DataControl*>(user);
  if (auto it = self->introduced_.find(proxy); it != self->introduced_.end()) it->second->types.push_back(mime_type);
}

void DataControl::on_selection(void* user, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
  static_cast<DataControl*>(user)->selection_changed(Selection::clipboard, offer);
}

void DataControl::on_primary_selection(void* user, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
  static_cast<DataControl*>(user)->selection_changed(Selection::primary, offer);
}

void DataControl::selection_changed(Selection selection, zwlr_data_control_offer_v1* proxy) {
  auto& current = current_[static_cast<int>(selection)];
  // Drops the old offer, and with it the proxy unless a save still holds it. A null proxy means
  // that the selection is now empty.
  current.reset();
  if (!proxy) return;
  if (auto it = introduced_.find(proxy); it != introduced_.end()) {
    current = std::move(it->second);
    introduced_.erase(it);
  }
}

void DataControl::on_finished(void* user, zwlr_data_control_device_v1*) {
  // The socket may still work, but without a device no selection can be read or set, so this
  // counts as a lost connection.
  static_cast<DataControl*>(user)->lose("the compositor ended it");
}

// --- saving -----------------------------------------------------------------------

void DataControl::save(Selection selection, std::size_t cap, std::chrono::milliseconds time_limit,
                       std::function<void(SavedSelection)> done) {
  std::shared_ptr<Offer> offer = current_[static_cast<int>(selection)];
  if (!offer) {
    // Nobody owns it: it is left empty afterwards.
    auto* later = new std::function<void(SavedSelection)>(std::move(done));
    // Answers from the loop, so done does not run inside save(). The default SavedSelection has
    // owned false, which makes restore() clear the selection. The last argument frees the heap
    // copy when the source is removed.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer user) -> gboolean {
          (*static_cast<std::function<void(SavedSelection)>*>(user))(SavedSelection{});
          return G_SOURCE_REMOVE;
        },
        later, [](gpointer user) { delete static_cast<std::function<void(SavedSelection)>*>(user); });
    return;
  }
  auto job = std::make_shared<SaveJob>(cap);
  job->owner = this;
  job->alive = alive_;
  job->offer = offer;
  job->types = targets_to_save(offer->types);
  job->done = std::move(done);
  // One timer for the whole save, not one per type. It holds its own reference to the job,
  // released when the source is removed.
  job->timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(time_limit.count()),
      [](gpointer user) -> gboolean {
        auto held = *static_cast<std::shared_ptr<SaveJob>*>(user);
        // This source ends through its return value; zero keeps finish() from removing it a second
        // time.
        held->timer = 0;
        held->finish();
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<SaveJob>(job), [](gpointer user) { delete static_cast<std::shared_ptr<SaveJob>*>(user); });
  read_next(job);
}

// Skips what the saver no longer wants and starts one read. That read's callback advances next and
// calls this again, so the types form a chain and not a set of parallel reads.
void DataControl::read_next(const std::shared_ptr<SaveJob>& job) {
  while (job->next < job->types.size() && !job->saver.wants(job->types[job->next])) ++job->next;
  if (job->next >= job->types.size() || lost_) {
    // Finished from the loop: done never runs inside save().
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer user) -> gboolean {
          (*static_cast<std::shared_ptr<SaveJob>*>(user))->finish();
          return G_SOURCE_REMOVE;
        },
        new std::shared_ptr<SaveJob>(job), [](gpointer user) { delete static_cast<std::shared_ptr<SaveJob>*>(user); });
    return;
  }
  const std::string type = job->types[job->next];
  int ends[2];
  // O_CLOEXEC keeps child processes from inheriting the write end, which would hold the pipe open.
  // If no pipe can be made, the type is noted as unread and the chain goes on.
  if (pipe2(ends, O_CLOEXEC) != 0) {
    job->saver.unread(type);
    ++job->next;
    read_next(job);
    return;
  }
  zwlr_data_control_offer_v1_receive(job->offer->proxy, type.c_str(), ends[1]);
  // The selection's owner cannot start writing until the request has left the buffer.
  flush();
  // Our copy of the write end must go, or the read would not see the end of the data. libwayland
  // duplicated the descriptor when it queued the request, so closing is fine even if the flush is
  // still waiting.
  close(ends[1]);
  // A form that is not text is read only as far as the cap leaves room for.
  const std::size_t room = job->total >= job->cap ? 0 : job->cap - job->total;
  const std::size_t limit = is_text_target(type) ? std::numeric_limits<std::size_t>::max() : room;
  job->reading = PipeRead::start(ends[0], limit, [job, type, limit](std::string bytes, bool whole) {
    if (job->finished) return;
    if (whole || bytes.size() > limit) {
      // Over the limit, the form takes the total over the cap: the saver
      // then keeps only the text forms.
      job->total += bytes.size();
      job->saver.add(SelectionForm{type, type, 8, std::move(bytes)});
    } else {
      // The read broke off within its limit, so the bytes are incomplete; they are dropped rather
      // than given back later as if they were the whole form.
      job->saver.unread(type);
    }
    ++job->next;
    // The DataControl may have been destroyed during the read. The job then closes by itself,
    // without touching owner, and the types left over are reported as unread.
    if (*job->alive) {
      job->owner->read_next(job);
    } else {
      job->finish();
    }
  });
}

// --- offering -----------------------------------------------------------------------

Result<zwlr_data_control_source_v1*> DataControl::set(Selection selection, std::unique_ptr<Source> source) {
  // A null source leaves proxy null, which tells the compositor to empty the selection.
  static const zwlr_data_control_source_v1_listener source_listener{on_send, on_cancelled};
  if (!ready()) return Error{"the compositor's data control is not available"};
  // Sending a request newer than the bound version is a protocol error that would end the whole
  // connection, so it is refused here.
  if (selection == Selection::primary && zwlr_data_control_device_v1_get_version(device_) < 2) {
    return Error{"the compositor's data control does not reach the primary selection"};
  }
  zwlr_data_control_source_v1* proxy = nullptr;
  if (source) {
    proxy = zwlr_data_control_manager_v1_create_data_source(manager_);
    zwlr_data_control_source_v1_add_listener(proxy, &source_listener, this);
    std::vector<std::string> offered;
    auto offer = [&](const std::string& type) {
      if (std::find(offered.begin(), offered.end(), type) != offered.end()) return;
      offered.push_back(type);
      zwlr_data_control_source_v1_offer(proxy, type.c_str());
    };
    if (source->passing) {
      for (const char* type : kTextTypes) offer(type);
      offer(kPasswordHint);
      offer(kCopyqHidden);
    } else {
      for (const auto& form : source->forms) offer(form.target);
    }
    source->proxy = proxy;
    // Stored before the selection is set, so on_send() and on_cancelled() can find it as soon as
    // the compositor calls.
    sources_[proxy] = std::move(source);
  }
  // Comes after all the types: the protocol forbids adding types to a source that has already been
  // set.
  if (selection == Selection::primary) {
    zwlr_data_control_device_v1_set_primary_selection(device_, proxy);
  } else {
    zwlr_data_control_device_v1_set_selection(device_, proxy);
  }
  flush();
  // flush() reports failure only through lost_, so that is checked before the proxy is handed out.
  if (lost_) return Error{"the connection to the compositor ended while taking " + selection_name(selection)};
  return proxy;
}

Status DataControl::offer_text(Selection selection, const std::string& text, std::function<void()> on_read) {
  auto source = std::make_unique<Source>();
  source->passing = true;
  source->text = text;
  source->on_read = std::move(on_read);
  auto proxy = set(selection, std::move(source));
  if (!proxy) return proxy.error();
  // Replaces the mark of an earlier offer. When the compositor then cancels the older source,
  // on_cancelled() compares proxies and leaves this new mark alone.
  passing_[static_cast<int>(selection)] = *proxy;
  return {};
}

Result<bool> DataControl::restore(Selection selection, const SavedSelection& saved) {
  auto& passing = passing_[static_cast<int>(selection)];
  if (!ready()) {
    return Error{"the connection to the compositor's data control ended; the pasted text stays on " +
                 selection_name(selection)};
  }
  // Cancelled: another client (or a copy) took the selection since.
  if (!passing) return false;
  // Stays null when nobody owned the selection, and also when an owner was there but no form could
  // be kept; both leave the selection empty.
  std::unique_ptr<Source> source;
  if (saved.owned && !saved.forms.empty()) {
    source = std::make_unique<Source>();
    source->forms = saved.forms;
  }
  auto proxy = set(selection, std::move(source));
  if (!proxy) return proxy.error();
  // Cleared without waiting for the cancel event, so a second restore() answers false and does not
  // set the content again.
  passing = nullptr;  // the compositor cancels it now
  return true;
}

// The descriptor is ours from here on: each path either closes it or hands it to
// write_and_close(), as the reader waits for the end of the data.
void DataControl::on_send(void* user, zwlr_data_control_source_v1* proxy, const char* mime_type, int32_t fd) {
  auto* self = static_cast<DataControl*>(user);
  auto it = self->sources_.find(proxy);
  if (it == self->sources_.end()) {
    close(fd);
    return;
  }
  Source& source = *it->second;
  const std::string type = mime_type;
  if (!source.passing) {
    auto form = std::find_if(source.forms.begin(), source.forms.end(),
                             [&](const SelectionForm& saved) { return saved.target == type; });
    if (form == source.forms.end()) {
      close(fd);
    } else {
      write_and_close(fd, form->bytes);
    }
    return;
  }
  // Asking for a mark does not call on_read: a clipboard manager that looks at the hints must not
  // pass for the paste's target.
  if (type == kPasswordHint) {
    write_and_close(fd, "secret");
  } else if (type == kCopyqHidden) {
    write_and_close(fd, "1");
  } else if (std::find(kTextTypes.begin(), kTextTypes.end(), type) != kTextTypes.end()) {
    write_and_close(fd, source.text);
    // A client asked for the text: the paste's target, which is the signal
    // the restore waits for.
    if (source.on_read) source.on_read();
  } else {
    close(fd);
  }
}

void DataControl::on_cancelled(void* user, zwlr_data_control_source_v1* proxy) {
  auto* self = static_cast<DataControl*>(user);
  // A cleared entry is how restore() learns that the paste's text was replaced. A source holding
  // restored content matches no entry and is just freed.
  for (auto& passing : self->passing_) {
    if (passing == proxy) passing = nullptr;
  }
  self->sources_.erase(proxy);
  zwlr_data_control_source_v1_destroy(proxy);
}

}  // namespace corvella::platform::wayland
