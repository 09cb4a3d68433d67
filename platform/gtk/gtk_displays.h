// Monitors as GDK reports them, turned into the shell's physical pixels.
#pragma once

#include <gtk/gtk.h>

#include "platform/platform.h"

namespace corvella::platform {

// The monitor in the desktop's physical pixels.
Display monitor_display(GdkMonitor* monitor);

// The usable part (without panels) of the monitor the window is on, in
// logical pixels as GTK sizes windows; empty when the desktop cannot tell.
Rect work_area_of(GtkWidget* window);

}  // namespace corvella::platform
