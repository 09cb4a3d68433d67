// Launch at login in a temporary home: the autostart entry's life cycle, its
// format as desktop-file-validate sees it, and the launch-agent property list
// a macOS backend writes.
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/linux/process.h"
#include "platform/linux/xdg_autostart.h"
#include "platform/macos/launch_agent.h"
#include "tests/shell/shell_fixture.h"

namespace corvella::testing {
namespace {

namespace fs = std::filesystem;

// A file that can't be opened reads as an empty string, with no error, so a test that needs the
// file to exist must also check its content or its presence.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces whatever the file held but creates no parent folder. The stream closes on return, so
// the text is on hand for a command started next.
void write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Runs a shell command line built only from the test's own paths.
int run(const std::string& command) { return std::system(command.c_str()); }

// Inside single quotes the shell treats every character but the quote itself literally. Each quote
// becomes four characters that close the string, add an escaped quote and reopen it: it's turns
// into 'it'\''s'.
std::string quoted(const fs::path& path) {
  std::string out = "'";
  for (char c : path.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

platform::LoginStart login_start(const fs::path& program) { return {"Corvella", program, "--hidden"}; }

class AutostartTest : public ShellTest {
 protected:
  // The umask is pinned before start() so the 0755 and 0644 checks don't depend on the caller's
  // shell. Only .config is made here; the autostart folder below it is left for the code under
  // test to create.
  void SetUp() override {
    old_umask_ = ::umask(022);
    fs::create_directories(home_.path() / ".config");
    start();
  }
  // The umask belongs to the whole process, so it is put back for tests that run later.
  void TearDown() override { ::umask(old_umask_); }
  fs::path entry() const { return home_.path() / ".config" / "autostart" / "Corvella.desktop"; }
  mode_t old_umask_ = 0;
};

TEST_F(AutostartTest, RegisterTwiceGivesOneIdenticalFileAndOffRemovesIt) {
  EXPECT_EQ(call("settings", "get_autostart")["value"], false);
  EXPECT_EQ(call("settings", "set_autostart", {{"enabled", true}})["ok"], true);
  const std::string first = read_file(entry());
  EXPECT_EQ(call("settings", "set_autostart", {{"enabled", true}})["ok"], true);
  EXPECT_EQ(read_file(entry()), first);
  // Counts everything in the folder, so a second entry or a leftover temporary file fails here
  // even when the entry itself is right.
  EXPECT_EQ(std::distance(fs::directory_iterator(entry().parent_path()), fs::directory_iterator()), 1);
  EXPECT_EQ(call("settings", "get_autostart")["value"], true);

  // The path is expected verbatim between the quotes, which holds only while the test binary's own
  // path has no character that the entry format escapes, such as % or a backslash.
  const std::string exec = "Exec=\"" + platform::running_executable().string() + "\" --hidden\n";
  EXPECT_NE(first.find(exec), std::string::npos) << first;
  struct stat folder {}, file {};
  ASSERT_EQ(::stat(entry().parent_path().c_str(), &folder), 0);
  ASSERT_EQ(::stat(entry().c_str(), &file), 0);
  // With the umask 022, 0777 becomes 0755 for the folder and 0666 becomes 0644 for the file. A
  // file left at 0600, the mode mkstemp gives, would fail.
  EXPECT_EQ(folder.st_mode & 0777, 0755u);
  EXPECT_EQ(file.st_mode & 0777, 0644u);

  EXPECT_EQ(call("settings", "set_autostart", {{"enabled", false}})["ok"], true);
  EXPECT_FALSE(fs::exists(entry()));
  EXPECT_EQ(call("settings", "get_autostart")["value"], false);
  // Turning off what is already off still succeeds, with a null value, so callers needn't ask for
  // the state first.
  auto again = call("settings", "set_autostart", {{"enabled", false}});
  EXPECT_EQ(again["ok"], true);
  EXPECT_TRUE(again["value"].is_null());
}

// The state is whether a file exists at the entry's path. Its content doesn't matter, neither for
// reading as on nor for being deleted.
TEST_F(AutostartTest, AForeignFileReadsAsOnAndTurningOffDeletesIt) {
  fs::create_directories(entry().parent_path());
  write_file(entry(), "written by someone else");
  EXPECT_EQ(call("main", "get_autostart")["value"], true);
  EXPECT_EQ(call("main", "set_autostart", {{"enabled", false}})["ok"], true);
  EXPECT_FALSE(fs::exists(entry()));
}

TEST(AutostartService, ProgramPathErrorsAndAMissingParentFolder) {
  TempDir dir;
  write_file(dir.path() / "app", "");
  // This names the file created just above, so it is refused for being relative and not for being
  // missing.
  const fs::path relative = fs::relative(dir.path() / "app");
  const struct {
    fs::path folder;
    fs::path program;
    std::string error;  // the start of the answer
  } cases[] = {
      {dir.path() / "a", "/nonexistent/corvella", "app path doesn't exist: /nonexistent/corvella"},
      {dir.path() / "b", relative, "app path is not absolute: " + relative.string()},
      {dir.path() / "no" / "parent", dir.path() / "app", "cannot create " + (dir.path() / "no" / "parent").string()},
  };
  // Only the start of each message is compared, as long as the expected text, so a system reason
  // may follow it. The last case lacks two folder levels, "no" and "parent"; a single missing
  // level is created, as the next test relies on.
  for (const auto& c : cases) {
    auto status = platform::XdgAutostart(c.folder, login_start(c.program)).set(true);
    ASSERT_FALSE(status.ok()) << c.error;
    EXPECT_EQ(status.error().message.substr(0, c.error.size()), c.error);
    EXPECT_FALSE(fs::exists(c.folder / "Corvella.desktop"));
  }
}

// Files this process writes may be at most `bytes` long while it lives; a
// write past that fails with EFBIG (the signal is ignored meanwhile).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    // The signal must be ignored before the limit drops: by default SIGXFSZ ends the process, and
    // the write would never return an error to test.
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit changes. The hard limit stays as it was, which lets the destructor raise
    // the soft one again without privileges.
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Undoes the constructor in reverse, so the signal is ignored for as long as the low limit
  // stands.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  void (*old_handler_)(int) = SIG_DFL;
};

// Sorted because directory iteration has no defined order. A missing folder throws instead of
// giving an empty list.
std::vector<std::string> folder_names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(folder)) names.push_back(item.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(AutostartService, AWriteThatFailsHalfwayLeavesTheOldEntryOrNoneAndNoTemporaries) {
  TempDir dir;
  // Both programs must exist, or set(true) would stop at the path check and never reach the write.
  write_file(dir.path() / "old app", "");
  write_file(dir.path() / "new app", "");
  const fs::path folder = dir.path() / "autostart";
  ASSERT_TRUE(platform::XdgAutostart(folder, login_start(dir.path() / "old app")).set(true).ok());
  const std::string old_entry = read_file(folder / "Corvella.desktop");
  {
    // Room for a few bytes of the entry, not for all of it.
    FileSizeLimit limit(16);
    // The Exec line alone is longer than the limit: 6 bytes up to the opening quote and 11 from
    // the closing quote to the newline make 17, before any path.
    auto status = platform::XdgAutostart(folder, login_start(dir.path() / "new app")).set(true);
    ASSERT_FALSE(status.ok());
    // The message names the final entry, not a temporary file, and ends with the system's text for
    // EFBIG.
    EXPECT_EQ(status.error().message, "cannot write " + (folder / "Corvella.desktop").string() + ": File too large");
  }
  EXPECT_EQ(read_file(folder / "Corvella.desktop"), old_entry);
  EXPECT_EQ(folder_names(folder), std::vector<std::string>{"Corvella.desktop"});

  // Second half: with no earlier entry to keep, the failed write must leave the folder in place
  // but empty.
  fs::remove(folder / "Corvella.desktop");
  {
    FileSizeLimit limit(16);
    EXPECT_FALSE(platform::XdgAutostart(folder, login_start(dir.path() / "new app")).set(true).ok());
  }
  EXPECT_EQ(folder_names(folder), std::vector<std::string>{});
}

TEST(AutostartService, APathNoDesktopEntryCanHoldIsRefusedAndNothingIsWritten) {
  TempDir dir;
  const fs::path folder = dir.path() / "autostart";
  // The refused names hold a control character or bytes that aren't valid UTF-8; "cut short" has
  // two bytes of a three-byte character. Tab and newline are accepted although they are control
  // characters.
  const struct {
    std::string name;
    bool accepted;
  } cases[] = {
      {"bell \a", false},
      {"delete \x7f", false},
      {"latin-1 \xe9t\xe9", false},
      {"overlong \xc0\xaf", false},
      {"surrogate \xed\xa0\x80", false},
      {"cut short \xe6\x97", false},
      {"zo\xc3\xab \xe6\x97\xa5\xe6\x9c\xac", true},
      {"tab\tand line\nbreak", true},
  };
  for (const auto& c : cases) {
    const fs::path program = dir.path() / c.name;
    // Linux allows these bytes in file names, so the program does exist and a refusal can only
    // come from its name.
    write_file(program, "");
    auto status = platform::XdgAutostart(folder, login_start(program)).set(true);
    EXPECT_EQ(status.ok(), c.accepted) << c.name;
    if (c.accepted) {
      EXPECT_EQ(run("desktop-file-validate " + quoted(folder / "Corvella.desktop")), 0) << c.name;
      // Removes the folder so that the check for its absence in a refused case holds in whatever
      // order the cases stand.
      fs::remove_all(folder);
      continue;
    }
    ASSERT_FALSE(status.ok());
    EXPECT_NE(status.error().message.find("UTF-8 text without control characters"), std::string::npos) << c.name;
    // The refusal comes before the folder is created, not just before the file is written.
    EXPECT_FALSE(fs::exists(folder)) << c.name;
  }
}

TEST(AutostartEntry, DesktopFileValidateAcceptsItForAwkwardPaths) {
  TempDir dir;
  for (const std::string program : {"/usr/bin/corvella", "/opt/My Apps/corvella", "/tmp/it's \"$HOME\" 100% `x`\\y"}) {
    const fs::path file = dir.path() / "Corvella.desktop";
    // Building the text doesn't touch the disk, so these programs needn't exist, unlike those
    // given to set(true).
    write_file(file, platform::autostart_desktop_entry(login_start(program)));
    EXPECT_EQ(run("desktop-file-validate " + quoted(file)), 0) << platform::autostart_desktop_entry(login_start(program));
  }
  // A single % would start a field code such as %c, so it is doubled.
  EXPECT_NE(platform::autostart_desktop_entry(login_start("/a b/%c")).find("Exec=\"/a b/%%c\" --hidden\n"), std::string::npos);
  // One backslash in the path becomes four in the file: quoting the argument doubles it, and
  // escaping the string value doubles it again.
  EXPECT_NE(platform::autostart_desktop_entry(login_start("/a\\b")).find("Exec=\"/a\\\\\\\\b\" --hidden\n"), std::string::npos);
}

TEST(LaunchAgentPlist, TwelveLinesByteForByte) {
  // The whole text is compared, including its end: no newline follows the closing tag.
  EXPECT_EQ(platform::launch_agent_plist(login_start("/Applications/Corvella.app/Contents/MacOS/corvella")),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
            "<plist version=\"1.0\">\n"
            "  <dict>\n"
            "  <key>Label</key>\n"
            "  <string>Corvella</string>\n"
            "  <key>ProgramArguments</key>\n"
            "  <array><string>/Applications/Corvella.app/Contents/MacOS/corvella</string><string>--hidden</string></array>\n"
            "  <key>RunAtLoad</key>\n"
            "  <true/>\n"
            "  </dict>\n"
            "</plist>");
}

TEST(LaunchAgentPlist, PlistlibReadsItBackWithSpecialCharacters) {
  TempDir dir;
  const std::string program = "/Users/a&b/<x> \"q\" 'y'/corvella";
  const fs::path file = dir.path() / "Corvella.plist";
  write_file(file, platform::launch_agent_plist(login_start(program)));
  const fs::path expected = dir.path() / "expected.txt";
  // The expected path travels in a file, so its quotes and ampersand never pass through the shell
  // or the Python source.
  write_file(expected, program);
  const std::string check =
      "import plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb')); e=open(sys.argv[2]).read(); "
      "sys.exit(0 if d=={'Label':'Corvella','ProgramArguments':[e,'--hidden'],'RunAtLoad':True} else 1)";
  // The script sits in double quotes for the shell, so it must contain only single quotes and no $
  // or backtick. It compares the whole dictionary, so an extra key fails too.
  EXPECT_EQ(run("python3 -c \"" + check + "\" " + quoted(file) + " " + quoted(expected)), 0);
}

}  // namespace
}  // namespace corvella::testing
