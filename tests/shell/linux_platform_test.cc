// The Linux conventions every backend answers with: the user's folders by
// kind, launch at login without a home, the release key, and a test desktop
// that never replaces the test process.
#include <gtest/gtest.h>

#include "platform/headless/headless_platform.h"
#include "tests/shell/shell_fixture.h"

namespace corvella::testing {
namespace {

// The kind's own XDG variable wins only when it holds an absolute path: "/d" is taken, "rel" falls
// back to the default under HOME. Variables of other kinds are ignored, so XDG_CONFIG_HOME does
// not help the cache row.
TEST(LinuxPlatform, UserFoldersFollowXdgRulesForEachKind) {
  struct Case {
    platform::UserFolder kind;
    std::map<std::string, std::string> env;
    std::string expected;  // empty: an error naming the variable
  };
  using platform::UserFolder;
  const Case cases[] = {
      {UserFolder::data, {{"HOME", "/home/ada"}}, "/home/ada/.local/share"},
      {UserFolder::data, {{"HOME", "/home/ada"}, {"XDG_DATA_HOME", "/d"}}, "/d"},
      {UserFolder::data, {{"HOME", "/home/ada"}, {"XDG_DATA_HOME", "rel"}}, "/home/ada/.local/share"},
      {UserFolder::cache, {{"HOME", "/home/ada"}}, "/home/ada/.cache"},
      {UserFolder::cache, {{"HOME", "/home/ada"}, {"XDG_CACHE_HOME", "/c"}}, "/c"},
      {UserFolder::cache, {{"XDG_CONFIG_HOME", "/cfg"}}, ""},
      {UserFolder::configuration, {{"HOME", "/home/ada"}, {"XDG_DATA_HOME", "/d"}}, "/home/ada/.config"},
  };
  platform::HeadlessPlatform desktop;
  for (const auto& c : cases) {
    auto folder = desktop.user_folder(c.kind, environment_with(c.env));
    // The expected message is fixed to XDG_CACHE_HOME because the only failing row asks for the
    // cache. A failing row of another kind would need its own message.
    if (c.expected.empty()) {
      // The streamed text is evaluated only when the assertion fails, that is, when a folder does
      // exist to print.
      ASSERT_FALSE(folder.ok()) << folder->string();
      EXPECT_EQ(folder.error().message, "cannot find the application folder: neither XDG_CACHE_HOME nor HOME is set");
    } else {
      ASSERT_TRUE(folder.ok()) << folder.error().message;
      EXPECT_EQ(folder->string(), c.expected);
    }
  }
}

TEST(LinuxPlatform, LaunchAtLoginWithoutAHomeIsOffAndSaysWhy) {
  platform::HeadlessPlatform desktop;
  // Asking for the item succeeds even without a home; the error comes only from trying to turn it
  // on.
  auto item = desktop.login_item(environment_with({}), {"Corvella", desktop.current_executable(), "--hidden"});
  EXPECT_FALSE(item->enabled());
  auto status = item->set(true);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message, "launch at login needs a home folder (HOME is not set)");
}

TEST(LinuxPlatform, ReleaseKeyAndProgramNameThisMachine) {
  platform::HeadlessPlatform desktop;
#if defined(__x86_64__)
  EXPECT_EQ(desktop.release_key(), "linux-x86_64");
#else
  // Elsewhere only the prefix is checked, since the rest depends on the machine the tests were
  // built for.
  EXPECT_EQ(desktop.release_key().rfind("linux-", 0), 0u);
#endif
  EXPECT_TRUE(desktop.current_executable().is_absolute());
  // This is the name of the running test binary, so renaming the test target means changing it
  // here too.
  EXPECT_EQ(desktop.current_executable().filename(), "corvella_shell_tests");
}

TEST(HeadlessPlatform, RestartIsRecordedAndRefused) {
  platform::HeadlessPlatform desktop;
  // The call hands back an Error directly, not a Status, so there is no success to check for:
  // returning at all means that no restart took place.
  const Error error = desktop.restart_into("/opt/corvella/corvella");
  EXPECT_EQ(error.message, "the headless desktop does not start programs: /opt/corvella/corvella");
  // The whole list is compared, so creating the desktop must not record a call of its own.
  EXPECT_EQ(desktop.call_names(), std::vector<std::string>{"restart_into"});
}

}  // namespace
}  // namespace corvella::testing
