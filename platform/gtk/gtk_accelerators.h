// The application's in-window accelerators (such as Ctrl+Q): one group,
// attached to every window.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/gtk/gobject_ptr.h"
#include "platform/platform.h"

namespace corvella::platform {

class AcceleratorGroup {
 public:
  AcceleratorGroup() = default;
  ~AcceleratorGroup();  // disconnects every accelerator before the group goes
  AcceleratorGroup(const AcceleratorGroup&) = delete;
  AcceleratorGroup& operator=(const AcceleratorGroup&) = delete;

  // Adds the accelerators; the handler gets the id. Fails on an invalid
  // combination (the ones before it stay).
  [[nodiscard]] Status install(const std::vector<Accelerator>& accelerators,
                               std::function<void(const std::string& id)> handler);
  // Attaches the group to a window; nothing before install().
  void attach(GtkWindow* window);

  void handle(const std::string& id);

 private:
  GObjectPtr<GtkAccelGroup> group_;
  std::function<void(const std::string&)> handler_;
};

}  // namespace corvella::platform
