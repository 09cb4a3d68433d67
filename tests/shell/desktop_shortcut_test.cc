// The command GNOME's custom shortcut runs, and which sessions are GNOME.
#include <gtest/gtest.h>

#include "shell/panel/desktop_shortcut.h"
#include "tests/shell/shell_fixture.h"

namespace corvella::testing {
namespace {

// A path is quoted only when the shell would split or misread it, so plain paths stay bare.
TEST(DesktopShortcut, RunsThisProgramInThisProfileAsOneShellWordEach) {
  const Environment plain = environment_with({{"HOME", "/home/ana"}});
  EXPECT_EQ(toggle_panel_command("/usr/bin/corvella", plain), "/usr/bin/corvella --toggle-panel");
  // With no known path the bare program name is used, which the shell looks up in PATH.
  EXPECT_EQ(toggle_panel_command("", plain), "corvella --toggle-panel");
  EXPECT_EQ(toggle_panel_command("/opt/My Apps/corvella", plain), "'/opt/My Apps/corvella' --toggle-panel");
  // Inside single quotes nothing can be escaped, so the apostrophe closes the quotes, stands
  // escaped, and opens them again.
  EXPECT_EQ(toggle_panel_command("/opt/it's/corvella", plain), "'/opt/it'\\''s/corvella' --toggle-panel");
  // A configuration folder of its own is carried along through env, with only the value quoted;
  // HOME alone adds nothing to the command.
  const Environment profile = environment_with({{"HOME", "/home/ana"}, {"XDG_CONFIG_HOME", "/home/ana/work config"}});
  EXPECT_EQ(toggle_panel_command("/usr/bin/corvella", profile),
            "env XDG_CONFIG_HOME='/home/ana/work config' /usr/bin/corvella --toggle-panel");
}

// The list is split at colons and whole entries are compared without regard to case.
// "GNOME-Flashback:GNOME" matches by its second entry, while "GNOMEISH" matches by none.
TEST(DesktopShortcut, TellsAGnomeSessionFromItsDesktopList) {
  for (const auto& [desktop, gnome] : std::vector<std::pair<std::string, bool>>{
           {"GNOME", true}, {"ubuntu:GNOME", true}, {"gnome", true}, {"GNOME-Flashback:GNOME", true},
           {"KDE", false}, {"GNOME-Classic", false}, {"", false}, {"XFCE:GNOMEISH", false}}) {
    EXPECT_EQ(gnome_session(environment_with({{"XDG_CURRENT_DESKTOP", desktop}})), gnome) << desktop;
  }
  EXPECT_FALSE(gnome_session(environment_with({})));
}

}  // namespace
}  // namespace corvella::testing
