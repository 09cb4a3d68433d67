// Which addresses are the application's own pages. No GTK types: the checks
// the web views rely on are unit-tested without a display.
#pragma once

#include <string_view>

namespace corvella::platform {

inline constexpr const char* kPageScheme = "corvella";
// Pages live at corvella://app/<path>.
inline constexpr std::string_view kPageOrigin = "corvella://app";

// True for addresses the application serves itself (null is not one).
bool is_own_page(const char* uri);

// A bridge message is taken only while the view shows one of our pages: a
// message sent after the view left them (or from a page that got in some other
// way) is refused. The pages' content security policy allows no frames, so the
// view's own address is the sender's.
bool accepts_bridge_message_from(const char* view_uri);

}  // namespace corvella::platform
