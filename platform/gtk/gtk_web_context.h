// The one web context every window's view runs in: the corvella:// scheme
// over the embedded pages and persistent, shared web storage.
#pragma once

#include <webkit2/webkit2.h>

#include "platform/desktop.h"

namespace corvella::platform {

inline constexpr const char* kPageScheme = "corvella";
// Pages live at corvella://app/<path>.
inline constexpr const char* kPageOrigin = "corvella://app";

WebKitWebContext* create_web_context(const DesktopOptions& options);

// True for addresses the application serves itself.
bool is_own_page(const char* uri);

}  // namespace corvella::platform
