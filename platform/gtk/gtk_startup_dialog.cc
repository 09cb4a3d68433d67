#include "platform/gtk/gtk_startup_dialog.h"

#include <gtk/gtk.h>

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

}  // namespace

StartupChoice run_startup_dialog(const StartupProblem& problem) {
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_NONE, "%s",
                                             problem.headline.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", problem.details.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), problem.title.c_str());
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  // The response id is the choice's index; nothing else is a button.
  for (std::size_t i = 0; i < problem.choices.size(); ++i) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), button_text(problem.choices[i]), static_cast<gint>(i));
    // Enter quits: the choice that changes nothing.
    if (problem.choices[i] == StartupChoice::quit) gtk_dialog_set_default_response(GTK_DIALOG(dialog), static_cast<gint>(i));
  }
  const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // Let the window go away before whatever comes next (a new start, or the exit).
  while (gtk_events_pending()) gtk_main_iteration();
  if (response < 0 || static_cast<std::size_t>(response) >= problem.choices.size()) return StartupChoice::quit;
  return problem.choices[static_cast<std::size_t>(response)];
}

}  // namespace corvella::platform
