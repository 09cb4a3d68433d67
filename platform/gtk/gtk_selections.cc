// A paste that gives the user's clipboard back: the owner's forms are read
// before the paste, the prompt is offered with the marks clipboard managers
// honour, and the saved forms are offered again afterwards. Each get_func
// call is one SelectionRequest served, which is how the shell learns that
// the target read the paste (XWayland relays a Wayland client's read the
// same way). In a Wayland session whose compositor offers data control, the
// clipboard's save, offer and restore go through it instead
// (wayland/data_control.h).
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
// Xlib defines Status as a macro; ours is a type.
#undef Status

#include <memory>

#include "platform/gtk/gtk_platform.h"
#include "platform/selection_save.h"

namespace corvella::platform {

namespace {

// Marks on the passing text: KDE's Klipper, CopyQ, Pano and other managers
// leave a content offering x-kde-passwordManagerHint "secret" out of their
// history; CopyQ also hides one whose application/x-copyq-hidden is "1".
constexpr const char* kPasswordHint = "x-kde-passwordManagerHint";
constexpr const char* kCopyqHidden = "application/x-copyq-hidden";
enum OfferInfo : guint { kOfferText = 0, kOfferPasswordHint = 1, kOfferCopyqHidden = 2 };

constexpr const char* kOfferKey = "corvella-passing-text";
constexpr const char* kSavedKey = "corvella-saved-selection";

GdkAtom selection_atom(Selection selection) {
  return selection == Selection::primary ? GDK_SELECTION_PRIMARY : GDK_SELECTION_CLIPBOARD;
}

std::string atom_name(GdkAtom atom) {
  gchar* name = gdk_atom_name(atom);
  std::string text = name ? name : "";
  g_free(name);
  return text;
}

struct PassingText {
  std::string text;
  std::function<void()> on_read;
};

void serve_passing_text(GtkClipboard*, GtkSelectionData* data, guint info, gpointer owner) {
  auto* offer = static_cast<PassingText*>(g_object_get_data(G_OBJECT(owner), kOfferKey));
  if (!offer) return;
  switch (info) {
    case kOfferText:
      gtk_selection_data_set_text(data, offer->text.data(), static_cast<gint>(offer->text.size()));
      if (offer->on_read) offer->on_read();
      return;
    case kOfferPasswordHint:
      gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                             reinterpret_cast<const guchar*>("secret"), 6);
      return;
    case kOfferCopyqHidden:
      gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8, reinterpret_cast<const guchar*>("1"), 1);
      return;
    default:
      return;
  }
}

void serve_saved(GtkClipboard*, GtkSelectionData* data, guint info, gpointer owner) {
  auto* saved = static_cast<SavedSelection*>(g_object_get_data(G_OBJECT(owner), kSavedKey));
  if (!saved || info >= saved->forms.size()) return;
  const SelectionForm& form = saved->forms[info];
  gtk_selection_data_set(data, gdk_atom_intern(form.type.c_str(), FALSE), form.format,
                         reinterpret_cast<const guchar*>(form.bytes.data()), static_cast<gint>(form.bytes.size()));
}

// Ownership is all GTK tracks; the owner objects live in GtkPlatform.
void owner_cleared(GtkClipboard*, gpointer) {}

// One save in progress: the targets are read one after the other, so the
// cap can stop the reading and the time limit leaves the rest out.
struct SaveJob {
  GtkClipboard* clipboard = nullptr;
  SelectionSaver saver;
  std::vector<std::string> targets;
  std::size_t next = 0;
  std::function<void(SavedSelection)> done;
  guint timer = 0;
  bool finished = false;

  SaveJob(std::size_t cap) : saver(cap) {}

  void finish() {
    if (finished) return;
    finished = true;
    if (timer) g_source_remove(timer);
    timer = 0;
    for (; next < targets.size(); ++next) {
      if (saver.wants(targets[next])) saver.unread(targets[next]);
    }
    auto callback = std::move(done);
    callback(saver.take());
  }
};
using SaveJobPtr = std::shared_ptr<SaveJob>;

void read_next(const SaveJobPtr& job);

void form_received(GtkClipboard*, GtkSelectionData* data, gpointer user) {
  std::unique_ptr<SaveJobPtr> held(static_cast<SaveJobPtr*>(user));
  SaveJobPtr job = *held;
  if (job->finished) return;
  const std::string& target = job->targets[job->next];
  const gint length = data ? gtk_selection_data_get_length(data) : -1;
  if (length >= 0) {
    const guchar* bytes = gtk_selection_data_get_data(data);
    job->saver.add(SelectionForm{target, atom_name(gtk_selection_data_get_data_type(data)),
                                 gtk_selection_data_get_format(data),
                                 std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length))});
  } else {
    job->saver.unread(target);
  }
  ++job->next;
  read_next(job);
}

void read_next(const SaveJobPtr& job) {
  while (job->next < job->targets.size() && !job->saver.wants(job->targets[job->next])) ++job->next;
  if (job->next >= job->targets.size()) {
    job->finish();
    return;
  }
  gtk_clipboard_request_contents(job->clipboard, gdk_atom_intern(job->targets[job->next].c_str(), FALSE),
                                 form_received, new SaveJobPtr(job));
}

void targets_received(GtkClipboard*, GdkAtom* atoms, gint count, gpointer user) {
  std::unique_ptr<SaveJobPtr> held(static_cast<SaveJobPtr*>(user));
  SaveJobPtr job = *held;
  if (job->finished) return;
  if (!atoms) {
    job->saver.unread("TARGETS");
    job->finish();
    return;
  }
  std::vector<std::string> advertised;
  for (gint i = 0; i < count; ++i) advertised.push_back(atom_name(atoms[i]));
  job->targets = targets_to_save(advertised);
  read_next(job);
}

// Whether any client owns the selection now (GTK cannot tell that apart
// from an owner that does not answer).
bool selection_owned(Selection selection) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return true;
  ::Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  return XGetSelectionOwner(xdisplay, gdk_x11_atom_to_xatom_for_display(display, selection_atom(selection))) != None;
}

}  // namespace

void GtkPlatform::save_selection(Selection selection, std::size_t cap, std::chrono::milliseconds time_limit,
                                 std::function<void(SavedSelection)> done) {
  if (through_data_control(selection)) {
    data_control_->save(selection, cap, time_limit, std::move(done));
    return;
  }
  GtkClipboard* clipboard = gtk_clipboard_get(selection_atom(selection));
  if (!clipboard || !selection_owned(selection)) {
    post_to_main([done = std::move(done)] { done(SavedSelection{}); });
    return;
  }
  auto job = std::make_shared<SaveJob>(cap);
  job->clipboard = clipboard;
  job->done = std::move(done);
  job->timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(time_limit.count()),
      [](gpointer user) -> gboolean {
        auto job = *static_cast<SaveJobPtr*>(user);
        job->timer = 0;
        job->finish();
        return G_SOURCE_REMOVE;
      },
      new SaveJobPtr(job), [](gpointer user) { delete static_cast<SaveJobPtr*>(user); });
  gtk_clipboard_request_targets(clipboard, targets_received, new SaveJobPtr(job));
}

Status GtkPlatform::offer_passing_text(Selection selection, const std::string& text, std::function<void()> on_read) {
  // The compositor's data control sets the selection whichever window is
  // active, and its send is the target's read; through XWayland neither holds.
  passing_through_data_control_[static_cast<int>(selection)] = through_data_control(selection);
  if (through_data_control(selection)) return data_control_->offer_text(selection, text, std::move(on_read));
  GtkClipboard* clipboard = gtk_clipboard_get(selection_atom(selection));
  if (!clipboard) {
    return Error{selection == Selection::primary ? "the PRIMARY selection is not available"
                                                 : "the clipboard is not available"};
  }
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_text_targets(list, kOfferText);
  gtk_target_list_add(list, gdk_atom_intern_static_string(kPasswordHint), 0, kOfferPasswordHint);
  gtk_target_list_add(list, gdk_atom_intern_static_string(kCopyqHidden), 0, kOfferCopyqHidden);
  gint count = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
  GObjectPtr<GObject> owner(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
  g_object_set_data_full(owner.get(), kOfferKey, new PassingText{text, std::move(on_read)},
                         [](gpointer data) { delete static_cast<PassingText*>(data); });
  const bool owned = gtk_clipboard_set_with_owner(clipboard, targets, static_cast<guint>(count), serve_passing_text,
                                                  owner_cleared, owner.get());
  gtk_target_table_free(targets, count);
  gtk_target_list_unref(list);
  if (!owned) return Error{"the X server refused the selection to Corvella"};
  auto& owners = selection_owners_[static_cast<int>(selection)];
  owners.passing = std::move(owner);
  owners.restored.reset();  // no longer the owner: its forms are saved again where needed
  return {};
}

Result<bool> GtkPlatform::restore_selection(Selection selection, const SavedSelection& saved) {
  if (passing_through_data_control_[static_cast<int>(selection)]) {
    if (!data_control_) return Error{"the compositor's data control is gone"};
    return data_control_->restore(selection, saved);
  }
  GtkClipboard* clipboard = gtk_clipboard_get(selection_atom(selection));
  auto& owners = selection_owners_[static_cast<int>(selection)];
  GObject* passing = owners.passing.get();
  if (!clipboard || !passing || gtk_clipboard_get_owner(clipboard) != passing) return false;
  // Without data control, a Wayland compositor takes the selection from an
  // XWayland client only while one of its windows is active (KWin ignores
  // the claim otherwise and leaves the clipboard without a source): with a
  // native window in front the pasted text stays, which is better than a
  // clipboard that is lost.
  if (wayland_session_ && frontmost_window().empty()) {
    return Error{"a native Wayland window is active, and the compositor offers no data control and takes the "
                 "clipboard from X11 (XWayland) windows only while one of them is; the pasted text stays on it"};
  }
  if (!saved.owned || saved.forms.empty()) {
    gtk_clipboard_clear(clipboard);
    owners.passing.reset();
    return true;
  }
  std::vector<GtkTargetEntry> targets;
  targets.reserve(saved.forms.size());
  for (std::size_t i = 0; i < saved.forms.size(); ++i) {
    targets.push_back(GtkTargetEntry{const_cast<gchar*>(saved.forms[i].target.c_str()), 0, static_cast<guint>(i)});
  }
  GObjectPtr<GObject> owner(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
  g_object_set_data_full(owner.get(), kSavedKey, new SavedSelection(saved),
                         [](gpointer data) { delete static_cast<SavedSelection*>(data); });
  if (!gtk_clipboard_set_with_owner(clipboard, targets.data(), static_cast<guint>(targets.size()), serve_saved,
                                    owner_cleared, owner.get())) {
    return Error{"the X server refused the selection to Corvella"};
  }
  // Once more the user's own: a clipboard manager may keep it when Corvella quits.
  if (selection == Selection::clipboard) gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  owners.restored = std::move(owner);
  owners.passing.reset();
  return true;
}

}  // namespace corvella::platform
