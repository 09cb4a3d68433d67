#include "platform/gtk/gtk_startup_dialog.h"

#include <gdk/gdkx.h>

namespace corvella::platform {
namespace {

// Button texts with their access keys (Alt+F, Alt+N, Alt+Q).
const char* button_text(StartupChoice choice) {
  switch (choice) {
    case StartupChoice::open_folder:
      return "Open _Folder";
    case StartupChoice::new_library:
      return "Start a _New Library";
    case StartupChoice::quit:
      break;
  }
  return "_Quit";
}

// Once mapped, the dialog asks to be activated with the server's time: a
// window manager may have mapped it without the focus, or below the others.
gboolean on_mapped(GtkWidget* dialog, GdkEvent*, gpointer) {
  GdkWindow* window = gtk_widget_get_window(dialog);
  gtk_window_present_with_time(GTK_WINDOW(dialog), gdk_x11_get_server_time(window));
  return FALSE;
}

// The user has seen it: nothing more asks for attention.
gboolean on_focused(GtkWidget* dialog, GdkEvent*, gpointer) {
  gtk_window_set_urgency_hint(GTK_WINDOW(dialog), FALSE);
  return FALSE;
}

}  // namespace

StartupDialog::StartupDialog(const StartupProblem& problem) : problem_(problem) {
  dialog_ = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_NONE, "%s",
                                   problem.headline.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog_), "%s", problem.details.c_str());
  GtkWindow* window = GTK_WINDOW(dialog_);
  gtk_window_set_title(window, problem.title.c_str());
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  // Nothing can be done in Corvella before it is answered: it stays in sight.
  gtk_window_set_keep_above(window, TRUE);
  gtk_window_set_urgency_hint(window, TRUE);
  // The response id is the choice's index; nothing else is a button.
  for (std::size_t i = 0; i < problem.choices.size(); ++i) {
    gtk_dialog_add_button(GTK_DIALOG(dialog_), button_text(problem.choices[i]), static_cast<gint>(i));
    // Enter quits: the choice that changes nothing.
    if (problem.choices[i] == StartupChoice::quit) gtk_dialog_set_default_response(GTK_DIALOG(dialog_), static_cast<gint>(i));
  }
  g_signal_connect(dialog_, "map-event", G_CALLBACK(on_mapped), nullptr);
  g_signal_connect(dialog_, "focus-in-event", G_CALLBACK(on_focused), nullptr);
}

StartupDialog::~StartupDialog() {
  gtk_widget_destroy(dialog_);
  // Let the window go away before whatever comes next (a new start, or the exit).
  while (gtk_events_pending()) gtk_main_iteration();
}

StartupChoice StartupDialog::run() {
  if (quit_asked_) return StartupChoice::quit;
  // Realized first, so the window is mapped with the server's time as its user
  // time: a window manager that guards against focus stealing then lets it
  // take the focus from the window the user was working in.
  gtk_widget_realize(dialog_);
  gtk_window_present_with_time(GTK_WINDOW(dialog_), gdk_x11_get_server_time(gtk_widget_get_window(dialog_)));
  const gint response = gtk_dialog_run(GTK_DIALOG(dialog_));
  gtk_widget_hide(dialog_);
  if (quit_asked_ || response < 0 || static_cast<std::size_t>(response) >= problem_.choices.size()) {
    return StartupChoice::quit;
  }
  return problem_.choices[static_cast<std::size_t>(response)];
}

void StartupDialog::answer_quit() {
  quit_asked_ = true;
  gtk_dialog_response(GTK_DIALOG(dialog_), GTK_RESPONSE_DELETE_EVENT);
}

}  // namespace corvella::platform
