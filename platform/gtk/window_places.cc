/*
 * Keeps window places in a JSON object with one entry per window label. remember() reads the file,
 * changes one entry and writes the whole file back, so the other windows' entries survive;
 * restore() reads it afresh and fits the entry to the monitors present now. Nothing is cached
 * between calls.
 */
#include "platform/gtk/window_places.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "platform/linux/atomic_file.h"
#include "platform/window_geometry.h"

namespace corvella::platform {

namespace {

// A missing file or one that does not parse counts as an empty object, so the next remember()
// starts a new one.
nlohmann::json read_places(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return nlohmann::json::object();
  std::stringstream text;
  text << in.rdbuf();
  auto places = nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  return places.is_object() ? places : nlohmann::json::object();
}

// For monitors A, B and C with B primary, the order is B, A, C. With no primary, GDK's order
// stands.
std::vector<Rect> work_areas(GdkDisplay* display) {
  std::vector<Rect> areas;
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    const Rect rect{area.x, area.y, area.width, area.height};
    // The primary first: a window whose monitor is gone opens there.
    if (monitor == primary) {
      areas.insert(areas.begin(), rect);
    } else {
      areas.push_back(rect);
    }
  }
  return areas;
}

}  // namespace

WindowPlaces::WindowPlaces(std::filesystem::path file, std::function<void(const std::string&)> diagnostic)
    : file_(std::move(file)), diagnostic_(std::move(diagnostic)) {}

void WindowPlaces::remember(const std::string& label, GtkWindow* window) {
  // A window not yet realised has no place worth noting.
  if (file_.empty() || !gtk_widget_get_realized(GTK_WIDGET(window))) return;
  nlohmann::json places = read_places(file_);
  nlohmann::json& place = places[label];
  const bool maximized = gtk_window_is_maximized(window);
  place["maximized"] = maximized;
  // A maximised window keeps the place it had before, for when it is restored.
  if (!maximized || !place.contains("width")) {
    // Also reached by a maximised window with no earlier place: its present size is stored, as
    // restore() needs all four numbers.
    int x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_position(window, &x, &y);
    gtk_window_get_size(window, &width, &height);
    place.update({{"x", x}, {"y", y}, {"width", width}, {"height", height}});
  }
  std::error_code error;
  // The error is not looked at, since a folder that could not be made shows up in the write below.
  std::filesystem::create_directories(file_.parent_path(), error);
  if (auto written = replace_file_atomically(file_, places.dump(2) + "\n", 0600); !written && diagnostic_) {
    diagnostic_("Cannot keep the place of the '" + label + "' window: " + written.error().message);
  }
}

void WindowPlaces::restore(const std::string& label, GtkWindow* window) {
  if (file_.empty()) return;
  const nlohmann::json places = read_places(file_);
  const auto found = places.find(label);
  if (found == places.end() || !found->is_object()) return;
  // A missing key reads as null and fails the test, as does a fraction such as 12.5.
  const auto number = [&](const char* key) { return found->value(key, nlohmann::json()).is_number_integer(); };
  if (!number("x") || !number("y") || !number("width") || !number("height")) return;
  const Rect saved{(*found)["x"].get<int>(), (*found)["y"].get<int>(), (*found)["width"].get<int>(),
                   (*found)["height"].get<int>()};
  if (saved.width <= 0 || saved.height <= 0) return;
  const Rect place = restored_place(saved, work_areas(gtk_widget_get_display(GTK_WIDGET(window))));
  // Size and position come before maximising, so that leaving the maximised state returns to them.
  gtk_window_resize(window, place.width, place.height);
  gtk_window_move(window, place.x, place.y);
  if (found->value("maximized", false)) gtk_window_maximize(window);
}

}  // namespace corvella::platform
