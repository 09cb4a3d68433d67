// The desktop's file dialog. GtkFileChooserNative goes through the file
// chooser portal where one runs (sandboxes, Wayland desktops) and is GTK's
// own dialog elsewhere; either way it answers asynchronously.
#include "platform/gtk/gtk_platform.h"

#include <gtk/gtk.h>

#include "platform/gtk/gtk_page.h"

namespace corvella::platform {

namespace {

// Carries the caller's callback through the signal's untyped data pointer: choose_paths()
// allocates it, on_response() frees it.
struct DialogRequest {
  std::function<void(std::vector<std::filesystem::path>)> done;
};

std::vector<std::filesystem::path> chosen_files(GtkFileChooser* chooser) {
  std::vector<std::filesystem::path> paths;
  GSList* files = gtk_file_chooser_get_files(chooser);
  for (GSList* item = files; item; item = item->next) {
    // A file without a local path (a remote location, say) gives null and is left out, so even an
    // accepted dialog can yield an empty list.
    if (gchar* path = g_file_get_path(G_FILE(item->data))) {
      paths.emplace_back(path);
      g_free(path);
    }
  }
  // The list and the reference on each file belong to the caller, so both are released here.
  g_slist_free_full(files, g_object_unref);
  return paths;
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<DialogRequest> request(static_cast<DialogRequest*>(data));
  std::vector<std::filesystem::path> paths;
  // Every other response, cancelling included, leaves the list empty; the callback runs either
  // way.
  if (response == GTK_RESPONSE_ACCEPT) paths = chosen_files(GTK_FILE_CHOOSER(dialog));
  // Drops the reference that choose_paths() created. The paths had to be copied out first, since
  // the chooser may be gone after this.
  g_object_unref(dialog);
  request->done(std::move(paths));
}

}  // namespace

void GtkPlatform::choose_paths(const PathDialog& dialog, std::function<void(std::vector<std::filesystem::path>)> done) {
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  if (dialog.kind == PathChoice::save_file) action = GTK_FILE_CHOOSER_ACTION_SAVE;
  if (dialog.kind == PathChoice::choose_folder) action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
  GtkPage* parent = find(dialog.parent_label);
  // A null parent leaves the dialog without a window to belong to, and a null accept label selects
  // GTK's default text.
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      dialog.title.c_str(), parent && parent->window ? GTK_WINDOW(parent->window) : nullptr, action,
      dialog.accept_label.empty() ? nullptr : dialog.accept_label.c_str(), nullptr);
  GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  if (dialog.kind == PathChoice::open_files) gtk_file_chooser_set_select_multiple(files, TRUE);
  if (dialog.kind == PathChoice::save_file) {
    gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
    if (!dialog.suggested_name.empty()) gtk_file_chooser_set_current_name(files, dialog.suggested_name.c_str());
  }
  for (const FileFilter& wanted : dialog.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, wanted.name.c_str());
    for (const std::string& pattern : wanted.patterns) gtk_file_filter_add_pattern(filter, pattern.c_str());
    gtk_file_chooser_add_filter(files, filter);  // the chooser takes the floating reference
  }
  // From here the request belongs to on_response(). The chooser is not released in this function:
  // GTK does not own native dialogs as it does toplevel windows, so this reference keeps it alive
  // until the answer.
  g_signal_connect(chooser, "response", G_CALLBACK(on_response), new DialogRequest{std::move(done)});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace corvella::platform
