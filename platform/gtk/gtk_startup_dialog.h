// The dialog that tells the user what stopped start-up.
#pragma once

#include <gtk/gtk.h>

#include "platform/platform.h"

namespace corvella::platform {

class StartupDialog {
 public:
  // Builds the dialog, not shown yet. GTK must be initialised.
  explicit StartupDialog(const StartupProblem& problem);
  ~StartupDialog();
  StartupDialog(const StartupDialog&) = delete;
  StartupDialog& operator=(const StartupDialog&) = delete;

  // Shows the dialog in front of every window, with the keyboard focus, and
  // runs its own loop until a button is pressed, the window is closed (quit)
  // or answer_quit() is called; answers the choice.
  StartupChoice run();
  // Ends run() with quit, as the Quit button does: the end signals and the
  // session's end while the dialog is up (on the main thread).
  void answer_quit();

 private:
  const StartupProblem& problem_;
  GtkWidget* dialog_ = nullptr;
  bool quit_asked_ = false;
};

}  // namespace corvella::platform
