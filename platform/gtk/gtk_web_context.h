// The one web context every window's view runs in: the corvella:// scheme
// over the embedded pages and persistent, shared web storage.
#pragma once

#include <webkit2/webkit2.h>

#include "platform/desktop.h"
#include "platform/gtk/page_origin.h"

namespace corvella::platform {

WebKitWebContext* create_web_context(const DesktopOptions& options);

}  // namespace corvella::platform
