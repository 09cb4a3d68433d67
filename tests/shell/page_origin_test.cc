// The web views take bridge messages only from the application's own pages.
#include "platform/gtk/page_origin.h"

#include <gtest/gtest.h>

namespace corvella::platform {
namespace {

TEST(PageOriginTest, OnlyTheAppsOwnPagesMaySendBridgeMessages) {
  struct Case {
    const char* uri;
    bool accepted;
  };
  const Case cases[] = {
      {"corvella://app/index.html?label=main", true},
      {"corvella://app/settings.html", true},
      {"corvella://app", true},
      {"corvella://app/", true},
      {nullptr, false},
      {"", false},
      {"about:blank", false},
      {"http://127.0.0.1:8080/index.html", false},
      {"https://example.org/", false},
      {"file:///etc/passwd", false},
      {"corvella://apple/index.html", false},
      {"corvella://app.example.org/index.html", false},
      {"corvella://app@example.org/", false},
      {"corvella://app:80/", false},
      {"corvella:/app/index.html", false},
      {"data:text/html,<script>1</script>", false},
      {"CORVELLA://APP/index.html", false},
  };
  for (const auto& c : cases) {
    // Streaming a null char pointer is undefined, so the null row prints a label instead.
    EXPECT_EQ(accepts_bridge_message_from(c.uri), c.accepted) << (c.uri ? c.uri : "(null)");
  }
}

}  // namespace
}  // namespace corvella::platform
