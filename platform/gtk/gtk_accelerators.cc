/*
 * Ties key combinations to ids through a GTK accelerator group. Installing gives each combination
 * a closure with its id and a pointer back to the AcceleratorGroup; a key press runs that closure,
 * which passes the id to the one shared handler. Install before attaching, since attaching does
 * nothing until the group exists.
 */
#include "platform/gtk/gtk_accelerators.h"

namespace corvella::platform {

namespace {

struct AcceleratorData {
  AcceleratorGroup* owner;
  std::string id;
};

gboolean on_accelerator(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer data) {
  auto* accelerator = static_cast<AcceleratorData*>(data);
  accelerator->owner->handle(accelerator->id);
  // Tells GTK the key press is dealt with, so it goes no further.
  return TRUE;
}

void free_accelerator(gpointer data, GClosure*) { delete static_cast<AcceleratorData*>(data); }

}  // namespace

AcceleratorGroup::~AcceleratorGroup() {
  // A window may still hold the group; its closures must not reach us.
  if (group_) gtk_accel_group_disconnect(group_.get(), nullptr);
}

Status AcceleratorGroup::install(const std::vector<Accelerator>& accelerators,
                                 std::function<void(const std::string& id)> handler) {
  if (!group_) group_.reset(gtk_accel_group_new());
  for (const auto& accelerator : accelerators) {
    const guint keyval = gdk_unicode_to_keyval(static_cast<guint32>(accelerator.key));
    auto modifiers = static_cast<GdkModifierType>((accelerator.control ? GDK_CONTROL_MASK : 0) |
                                                  (accelerator.shift ? GDK_SHIFT_MASK : 0));
    // Checked before the closure is made, so a refused combination leaves nothing to free.
    if (!gtk_accelerator_valid(keyval, modifiers)) {
      return Error{"the accelerator for '" + accelerator.id + "' is not valid"};
    }
    // The closure owns this data: free_accelerator deletes it when GTK lets the closure go.
    GClosure* closure = g_cclosure_new(G_CALLBACK(on_accelerator), new AcceleratorData{this, accelerator.id},
                                       free_accelerator);
    gtk_accel_group_connect(group_.get(), keyval, modifiers, GTK_ACCEL_VISIBLE, closure);
  }
  handler_ = std::move(handler);
  return {};
}

void AcceleratorGroup::attach(GtkWindow* window) {
  if (group_) gtk_window_add_accel_group(window, group_.get());
}

void AcceleratorGroup::handle(const std::string& id) {
  if (handler_) handler_(id);
}

}  // namespace corvella::platform
