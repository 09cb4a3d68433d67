// Where the windows that remember their place were left (position and size
// in GTK's logical pixels, or maximised), kept in a small JSON file in the
// configuration folder, and put back when such a window is first shown.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <string>

namespace corvella::platform {

class WindowPlaces {
 public:
  // An empty file: nothing is remembered (no configuration folder).
  WindowPlaces(std::filesystem::path file, std::function<void(const std::string&)> diagnostic);

  // Notes where the window is now, and writes the file.
  void remember(const std::string& label, GtkWindow* window);
  // Moves and sizes the window, not yet shown, to where it was left, inside
  // the work area of the monitor it was on; nothing when nothing is known.
  void restore(const std::string& label, GtkWindow* window);

 private:
  std::filesystem::path file_;
  std::function<void(const std::string&)> diagnostic_;
};

}  // namespace corvella::platform
