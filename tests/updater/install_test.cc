#include <gtest/gtest.h>

#include "tests/updater/test_support.h"
#include "updater/archive.h"
#include "updater/install.h"

namespace corvella::updater {
namespace {

using namespace testing;
namespace fs = std::filesystem;
using Kind = ArchiveEntry::Kind;

TEST(ArchiveTest, RefusesEntriesThatReachOutside) {
  struct Case {
    const char* name;
    std::vector<ArchiveEntry> entries;
  };
  const std::vector<Case> cases = {
      {"dot-dot path", {{"app/", Kind::folder}, {"../x", Kind::file, "escaped"}}},
      {"dot-dot inside", {{"app/", Kind::folder}, {"app/../../x", Kind::file, "escaped"}}},
      {"absolute path", {{"/tmp/corvella-escaped-x", Kind::file, "escaped"}}},
      {"symlink out", {{"app/", Kind::folder}, {"app/link", Kind::symlink, "../../x"}}},
      {"absolute symlink", {{"app/", Kind::folder}, {"app/link", Kind::symlink, "/etc"}}},
      {"write through a link",
       {{"app/", Kind::folder}, {"app/link", Kind::symlink, ".."}, {"app/link/x", Kind::file, "escaped"}}},
      {"hard link out", {{"app/", Kind::folder}, {"app/hard", Kind::hardlink, "../x"}}},
      {"device file", {{"app/", Kind::folder}, {"app/null", Kind::char_device}}},
      {"fifo", {{"app/", Kind::folder}, {"app/pipe", Kind::fifo}}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path destination = dir.path() / "unpack";
    fs::create_directory(destination);
    EXPECT_FALSE(unpack_tar_gz(make_tar_gz(c.entries), destination).ok()) << c.name;
    // Nothing outside the unpack folder, whatever got in before the refusal.
    for (const auto& path : tree(dir.path())) EXPECT_EQ(path.rfind("unpack", 0), 0u) << c.name << ": " << path;
    EXPECT_FALSE(fs::exists("/tmp/corvella-escaped-x")) << c.name;
  }
}

TEST(ArchiveTest, UnpacksFilesFoldersAndInnerLinks) {
  TempDir dir;
  const auto archive = make_tar_gz({{"app/", Kind::folder, "", 0755},
                                    {"app/corvella", Kind::file, "#!/bin/sh\n", 0755},
                                    {"app/lib/", Kind::folder, "", 0755},
                                    {"app/lib/data.txt", Kind::file, "data"},
                                    {"app/current", Kind::symlink, "lib/data.txt"},
                                    {"app/again", Kind::hardlink, "app/lib/data.txt"},
                                    {"app/setuid", Kind::file, "x", 04755}});
  ASSERT_TRUE(unpack_tar_gz(archive, dir.path()).ok());
  EXPECT_EQ(read_file(dir.path() / "app/current"), "data");
  EXPECT_EQ(read_file(dir.path() / "app/again"), "data");
  EXPECT_NE(fs::status(dir.path() / "app/corvella").permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(fs::status(dir.path() / "app/setuid").permissions() & fs::perms::set_uid, fs::perms::none);
}

TEST(ArchiveTest, RefusesWhatIsNotAGzipTar) {
  TempDir dir;
  EXPECT_FALSE(unpack_tar_gz(bytes_of("plain text, not an archive"), dir.path()).ok());
  EXPECT_FALSE(unpack_tar_gz(make_tar_gz({}), dir.path()).ok());
}

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    release_ = dir_.path() / "Corvella";
    fs::create_directory(release_);
    write_file(release_ / kReleaseMarker, "");
    write_file(release_ / "corvella", "old");
  }
  static std::vector<std::uint8_t> new_release(bool marked = true) {
    std::vector<ArchiveEntry> entries = {{"Corvella-0.4.0/", Kind::folder, "", 0755},
                                         {"Corvella-0.4.0/corvella", Kind::file, "new", 0755}};
    if (marked) entries.push_back({std::string("Corvella-0.4.0/") + kReleaseMarker, Kind::file, ""});
    return make_tar_gz(entries);
  }

  TempDir dir_;
  fs::path release_;
};

TEST_F(InstallTest, SuccessSwapsTheFolders) {
  const auto before = fs::last_write_time(release_);
  auto installed = install_release(new_release(), release_, "corvella");
  ASSERT_TRUE(installed.ok()) << installed.error().message;
  EXPECT_EQ(*installed, release_ / "corvella");
  EXPECT_EQ(read_file(release_ / "corvella"), "new");
  EXPECT_GE(fs::last_write_time(release_), before);
  // Only the release folder is left: the old one and the temporary folder are gone.
  EXPECT_EQ(tree(dir_.path()), (std::vector<std::string>{"Corvella", "Corvella/.corvella-release", "Corvella/corvella"}));
}

TEST_F(InstallTest, AFailingMovePutsTheOldFolderBack) {
  FileOps ops = FileOps::real();
  int renames = 0;
  auto real = ops.rename;
  ops.rename = [&](const fs::path& from, const fs::path& to) {
    // The second move (new folder into place) fails.
    if (++renames == 2) return std::make_error_code(std::errc::permission_denied);
    return real(from, to);
  };
  auto installed = install_release(new_release(), release_, "corvella", ops);
  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(renames, 3);
  EXPECT_EQ(read_file(release_ / "corvella"), "old");
  EXPECT_EQ(tree(dir_.path()), (std::vector<std::string>{"Corvella", "Corvella/.corvella-release", "Corvella/corvella"}));
}

TEST_F(InstallTest, RefusesUnmarkedUpdatesAndDevelopmentBuilds) {
  EXPECT_FALSE(install_release(new_release(/*marked=*/false), release_, "corvella").ok());
  EXPECT_FALSE(install_release(new_release(), release_, "other-name").ok());
  EXPECT_EQ(read_file(release_ / "corvella"), "old");

  EXPECT_TRUE(release_folder_of(release_ / "corvella").ok());
  fs::remove(release_ / kReleaseMarker);
  auto dev = release_folder_of(release_ / "corvella");
  ASSERT_FALSE(dev.ok());
  EXPECT_NE(dev.error().message.find("development build"), std::string::npos);
}

}  // namespace
}  // namespace corvella::updater
