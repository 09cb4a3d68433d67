#include "platform/gtk/page_origin.h"

namespace corvella::platform {

bool is_own_page(const char* uri) {
  if (uri == nullptr) return false;
  const std::string_view text(uri);
  if (text.substr(0, kPageOrigin.size()) != kPageOrigin) return false;
  // "corvella://app" ends the origin only before a path, query or fragment.
  const std::string_view rest = text.substr(kPageOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

bool accepts_bridge_message_from(const char* view_uri) { return is_own_page(view_uri); }

}  // namespace corvella::platform
