/*
 * Tests unpacking a release archive and swapping it in for an installed release. The archive tests
 * build tar.gz data in memory from lists of entries, then look at what is refused and what reaches
 * the disk. The install tests start from a marked folder whose executable reads "old" and install
 * one that reads "new", replacing the file operations to make a move fail, to count moves or to
 * end the process at a chosen step. The contents and the folder tree afterwards show which release
 * is in place and whether work folders were left behind.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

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
  // The third value of an entry is a file's contents or a link's target. In "symlink chain", app/b
  // leads to the unpack folder, app/x through it to the test's folder, and app/y one further up,
  // so app/y/escaped would land beside the test's folder. Symlink targets count from the link's
  // own folder, hard link targets from the root of the archive.
  const std::vector<Case> cases = {
      {"dot-dot path", {{"app/", Kind::folder}, {"../x", Kind::file, "escaped"}}},
      {"dot-dot inside", {{"app/", Kind::folder}, {"app/../../x", Kind::file, "escaped"}}},
      {"absolute path", {{"/tmp/corvella-escaped-x", Kind::file, "escaped"}}},
      {"symlink out", {{"app/", Kind::folder}, {"app/link", Kind::symlink, "../../x"}}},
      {"absolute symlink", {{"app/", Kind::folder}, {"app/link", Kind::symlink, "/etc"}}},
      {"write through a link",
       {{"app/", Kind::folder}, {"app/link", Kind::symlink, ".."}, {"app/link/x", Kind::file, "escaped"}}},
      {"hard link out", {{"app/", Kind::folder}, {"app/hard", Kind::hardlink, "../x"}}},
      // Each link alone looks inside; resolved through the ones before, they climb out.
      {"symlink chain",
       {{"app/", Kind::folder},
        {"app/b", Kind::symlink, ".."},
        {"app/x", Kind::symlink, "b/.."},
        {"app/y", Kind::symlink, "x/.."},
        {"app/y/escaped", Kind::file, "escaped"}}},
      {"symlink chain, links only",
       {{"app/", Kind::folder}, {"app/b", Kind::symlink, "."}, {"app/x", Kind::symlink, "b/../.."}}},
      {"link to a link's parent", {{"app/", Kind::folder}, {"app/d/", Kind::folder}, {"app/d/up", Kind::symlink, "../.."}}},
      // A release holds no links at all, so even a harmless one is refused.
      {"inner symlink", {{"app/", Kind::folder}, {"app/data", Kind::file, "d"}, {"app/current", Kind::symlink, "data"}}},
      {"device file", {{"app/", Kind::folder}, {"app/null", Kind::char_device}}},
      {"fifo", {{"app/", Kind::folder}, {"app/pipe", Kind::fifo}}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // Unpacking one level down means that an entry climbing a single step lands in the test's
    // folder, where tree() lists it.
    const fs::path destination = dir.path() / "unpack";
    fs::create_directory(destination);
    EXPECT_FALSE(unpack_tar_gz(make_tar_gz(c.entries), destination).ok()) << c.name;
    // Nothing outside the unpack folder, whatever got in before the refusal.
    for (const auto& path : tree(dir.path())) EXPECT_EQ(path.rfind("unpack", 0), 0u) << c.name << ": " << path;
    // This path lies outside the test's folder, so tree() cannot show it. A file left there by an
    // earlier run fails every case until it is removed.
    EXPECT_FALSE(fs::exists("/tmp/corvella-escaped-x")) << c.name;
  }
}

TEST(ArchiveTest, UnpacksFilesFoldersAndInnerHardLinks) {
  TempDir dir;
  // The hard link stands after the file it names, which must exist before a link to it can be
  // made. Unlike symlinks, a hard link within the archive is accepted.
  const auto archive = make_tar_gz({{"app/", Kind::folder, "", 0755},
                                    {"app/corvella", Kind::file, "#!/bin/sh\n", 0755},
                                    {"app/lib/", Kind::folder, "", 0755},
                                    {"app/lib/data.txt", Kind::file, "data"},
                                    {"app/again", Kind::hardlink, "app/lib/data.txt"},
                                    {"app/setuid", Kind::file, "x", 04755}});
  ASSERT_TRUE(unpack_tar_gz(archive, dir.path()).ok());
  EXPECT_EQ(read_file(dir.path() / "app/again"), "data");
  // The executable bit must survive unpacking, while the set-user-ID bit of mode 04755 must be
  // dropped.
  EXPECT_NE(fs::status(dir.path() / "app/corvella").permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(fs::status(dir.path() / "app/setuid").permissions() & fs::perms::set_uid, fs::perms::none);
}

TEST(ArchiveTest, RefusesWhatIsNotAGzipTar) {
  TempDir dir;
  EXPECT_FALSE(unpack_tar_gz(bytes_of("plain text, not an archive"), dir.path()).ok());
  // A well-formed archive without entries is refused as well, not taken for an empty release.
  EXPECT_FALSE(unpack_tar_gz(make_tar_gz({}), dir.path()).ok());
}

TEST(ArchiveTest, RefusesArchivesThatUnpackTooLarge) {
  struct Case {
    const char* name;
    std::vector<ArchiveEntry> entries;
    UnpackLimits limits;
    std::string error_part;
  };
  // One folder and twenty files make 21 entries, and folders count: a limit of 20 refuses the
  // list, while 21 lets it through at the end of the test.
  std::vector<ArchiveEntry> many = {{"app/", Kind::folder}};
  for (int i = 0; i < 20; ++i) many.push_back({"app/f" + std::to_string(i), Kind::file, "x"});
  const std::string mebibyte(1024 * 1024, '\0');
  // The first case breaks the limit with a single file of 2 MiB. In the second no file is over it,
  // but 1 MiB and one byte together are, so the sizes must be summed over the archive.
  const std::vector<Case> cases = {
      {"one file over the byte limit", {{"app/", Kind::folder}, {"app/big", Kind::file, mebibyte + mebibyte}},
       {.max_bytes = 1024 * 1024, .max_entries = 100}, "unpacks to more than 1 MiB"},
      {"files adding up over the byte limit",
       {{"app/", Kind::folder}, {"app/a", Kind::file, mebibyte}, {"app/b", Kind::file, "x"}},
       {.max_bytes = 1024 * 1024, .max_entries = 100}, "unpacks to more than 1 MiB"},
      {"more entries than allowed", many, {.max_bytes = 1024 * 1024, .max_entries = 20}, "more than 20 entries"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto archive = make_tar_gz(c.entries);
    const Status unpacked = unpack_tar_gz(archive, dir.path(), c.limits);
    ASSERT_FALSE(unpacked.ok());
    // The message is checked too, so that a refusal for some other reason does not pass for the
    // limit at work.
    EXPECT_NE(unpacked.error().message.find(c.error_part), std::string::npos) << unpacked.error().message;
  }
  // At the limits exactly, the same archives unpack.
  TempDir dir;
  EXPECT_TRUE(unpack_tar_gz(make_tar_gz(many), dir.path(), {.max_bytes = 1024 * 1024, .max_entries = 21}).ok());
}

// The file is one byte over kMaxUnpackedBytes and no limits are passed, so the default applies.
// The expected message spells out 256 MiB and has to change together with that constant.
TEST(ArchiveTest, ASmallArchiveExpandingPastTheDefaultLimitIsRefused) {
  // Zeros compress about a thousandfold: well under a megabyte on the wire.
  const std::string zeros(kMaxUnpackedBytes + 1, '\0');
  const auto archive = make_tar_gz({{"app/", Kind::folder}, {"app/bomb", Kind::file, zeros}});
  // Checks the test's own premise: the archive must be small, or its refusal would say nothing
  // about the unpacked size.
  ASSERT_LT(archive.size(), 2u * 1024 * 1024);
  TempDir dir;
  const Status unpacked = unpack_tar_gz(archive, dir.path());
  ASSERT_FALSE(unpacked.ok());
  EXPECT_NE(unpacked.error().message.find("unpacks to more than 256 MiB"), std::string::npos)
      << unpacked.error().message;
  // Refused from the entry's header: nothing of it was written.
  EXPECT_FALSE(fs::exists(dir.path() / "app/bomb"));
}

class InstallTest : public ::testing::Test {
 protected:
  // The crash test calls this again for each of its cases, after removing the folder, so it must
  // be able to rebuild the release by itself.
  void SetUp() override {
    release_ = dir_.path() / "Corvella";
    fs::create_directory(release_);
    write_file(release_ / kReleaseMarker, "");
    write_file(release_ / "corvella", "old");
  }
  // The top folder carries a version in its name, unlike the installed folder, so a correct
  // install has to take the new contents under the old name. Without the marker file the archive
  // does not count as a release.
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
  // The answer is the executable's path at the install location, not in the folder where the
  // archive was unpacked.
  EXPECT_EQ(*installed, release_ / "corvella");
  EXPECT_EQ(read_file(release_ / "corvella"), "new");
  // The folder now in place must not look older than the one it replaced.
  EXPECT_GE(fs::last_write_time(release_), before);
  // Only the release folder is left: the old one and the temporary folder are gone.
  EXPECT_EQ(tree(dir_.path()), (std::vector<std::string>{"Corvella", "Corvella/.corvella-release", "Corvella/corvella"}));
}

TEST_F(InstallTest, AFailingMovePutsTheOldFolderBack) {
  FileOps ops = FileOps::real();
  // Reporting the exchange as not supported sends the install down its other way, two plain
  // renames.
  ops.exchange = [](const fs::path&, const fs::path&) { return std::make_error_code(std::errc::not_supported); };
  int renames = 0;
  // Copied before the member is replaced; calling ops.rename from within the replacement would
  // call itself without end.
  auto real = ops.rename;
  ops.rename = [&](const fs::path& from, const fs::path& to) {
    // The second move (new folder into place) fails.
    if (++renames == 2) return std::make_error_code(std::errc::permission_denied);
    return real(from, to);
  };
  auto installed = install_release(new_release(), release_, "corvella", ops);
  ASSERT_FALSE(installed.ok());
  // The old folder goes aside, the new one fails to move in, and the third rename brings the old
  // one back.
  EXPECT_EQ(renames, 3);
  EXPECT_EQ(read_file(release_ / "corvella"), "old");
  EXPECT_EQ(tree(dir_.path()), (std::vector<std::string>{"Corvella", "Corvella/.corvella-release", "Corvella/corvella"}));
}

TEST_F(InstallTest, RefusesUnmarkedUpdatesAndDevelopmentBuilds) {
  EXPECT_FALSE(install_release(new_release(/*marked=*/false), release_, "corvella").ok());
  // The archive holds an executable named corvella, so asking for another name must refuse the
  // update before the installed folder is touched.
  EXPECT_FALSE(install_release(new_release(), release_, "other-name").ok());
  EXPECT_EQ(read_file(release_ / "corvella"), "old");

  EXPECT_TRUE(release_folder_of(release_ / "corvella").ok());
  // The marker is what tells a release from a development build: with it removed, the same
  // executable path is refused.
  fs::remove(release_ / kReleaseMarker);
  auto dev = release_folder_of(release_ / "corvella");
  ASSERT_FALSE(dev.ok());
  EXPECT_NE(dev.error().message.find("development build"), std::string::npos);
}

TEST_F(InstallTest, TheSwapIsOneAtomicExchangeWhereOffered) {
  FileOps ops = FileOps::real();
  int exchanges = 0, renames = 0;
  auto exchange = ops.exchange, rename = ops.rename;
  // The comma operator counts the call and then passes on the real result. The originals were
  // copied out above, so the replacements do not call themselves.
  ops.exchange = [&](const fs::path& a, const fs::path& b) { return ++exchanges, exchange(a, b); };
  ops.rename = [&](const fs::path& a, const fs::path& b) { return ++renames, rename(a, b); };
  auto installed = install_release(new_release(), release_, "corvella", ops);
  ASSERT_TRUE(installed.ok()) << installed.error().message;
  EXPECT_EQ(exchanges, 1);
  // Holds where the file system of the temporary folder can exchange two folders in one step;
  // elsewhere the install would use renames and this would fail.
  EXPECT_EQ(renames, 0) << "this file system offers the exchange";
  EXPECT_EQ(read_file(release_ / "corvella"), "new");
  EXPECT_EQ(tree(dir_.path()), (std::vector<std::string>{"Corvella", "Corvella/.corvella-release", "Corvella/corvella"}));

  // A refused exchange (not a missing feature) installs nothing.
  ops.exchange = [](const fs::path&, const fs::path&) { return std::make_error_code(std::errc::permission_denied); };
  auto refused = install_release(new_release(), release_, "corvella", ops);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(read_file(release_ / "corvella"), "new");
  EXPECT_EQ(tree(dir_.path()), (std::vector<std::string>{"Corvella", "Corvella/.corvella-release", "Corvella/corvella"}));
}

// The process dies (in a child, with _exit) at a step of the swap; the next
// start's recovery leaves a whole release at the install path and nothing else.
TEST_F(InstallTest, ACrashDuringTheSwapIsRecoveredAtTheNextStart) {
  struct Case {
    const char* name;
    bool exchange_offered;
    int steps_done;             // swap steps finished when the process dies
    bool missing_before;        // the install path is empty after the crash
    const char* content_after;  // the executable after recovery
  };
  // With the exchange a single step swaps both folders, so the install path is filled at every
  // moment. With renames it is empty between the first, which moves the old release aside, and the
  // second, which moves the new one in; that is the one case where recovery has to put the old
  // release back.
  const std::vector<Case> cases = {
      {"exchange: before the swap", true, 0, false, "old"},
      {"exchange: after the swap, before clean-up", true, 1, false, "new"},
      {"renames: before the first", false, 0, false, "old"},
      {"renames: between the two", false, 1, true, "old"},
      {"renames: after both, before clean-up", false, 2, false, "new"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(release_);
    // Each case needs the "old" release again, since the one before may have left "new" in place.
    SetUp();
    const auto archive = new_release();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child must leave through _exit on every path. A normal return would run the destructors,
    // and its copy of dir_ would delete the folder the parent still checks.
    if (child == 0) {
      FileOps ops = FileOps::real();
      int steps = 0;
      // Wraps a move so that the process ends at the chosen step. The move is captured by value
      // because the FileOps it comes from is a temporary, while the counter is shared by reference
      // between both kinds of move.
      auto step = [&](const FileOps::Move& real) {
        return [&, real](const fs::path& a, const fs::path& b) {
          // Zero steps means dying before the first move. Otherwise the move is carried out first
          // and the exit follows once the count is reached, so with 1 the first rename is on disk
          // and the second never starts.
          if (c.steps_done == 0) _exit(0);
          const std::error_code done = real(a, b);
          if (++steps == c.steps_done) _exit(0);
          return done;
        };
      };
      ops.rename = step(FileOps::real().rename);
      ops.exchange = c.exchange_offered
                         ? step(FileOps::real().exchange)
                         : FileOps::Move([](const fs::path&, const fs::path&) {
                             // Not counted as a step, since nothing has moved.
                             return std::make_error_code(std::errc::not_supported);
                           });
      (void)install_release(archive, release_, "corvella", ops);
      _exit(1);  // the crash never came
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Exit code 0 comes from the wrapped moves alone; 1 means the install ran to its end without
    // reaching the chosen step, which would make the checks below meaningless.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the simulated crash did not happen";
    EXPECT_EQ(!fs::exists(release_), c.missing_before);

    auto recovered = recover_release(release_);
    ASSERT_TRUE(recovered.ok()) << recovered.error().message;
    EXPECT_EQ(recovered->restored, c.missing_before);
    // Each crash leaves one work folder. It holds the unpacked new release or the replaced old
    // one, depending on the step, and must be gone after recovery.
    EXPECT_EQ(recovered->removed, 1);
    EXPECT_EQ(read_file(release_ / "corvella"), c.content_after);
    EXPECT_EQ(tree(dir_.path()),
              (std::vector<std::string>{"Corvella", "Corvella/.corvella-release", "Corvella/corvella"}));
  }
}

TEST_F(InstallTest, RecoveryRemovesStaleWorkFoldersButNotARunningInstall) {
  // Work folders lie beside the release and are matched by its folder name: .Corvella.update-
  // belongs to Corvella, while .Other.update- is another program's and must stay.
  const fs::path stale = dir_.path() / ".Corvella.update-a1b2c3";
  const fs::path running = dir_.path() / ".Corvella.update-d4e5f6";
  const fs::path other = dir_.path() / ".Other.update-a1b2c3";
  for (const auto& folder : {stale, running, other}) {
    fs::create_directories(folder / "new" / "Corvella-0.4.0");
    write_file(folder / "new" / "Corvella-0.4.0" / "corvella", "half");
  }
  // An install in another process holds its folder's lock.
  const int lock = ::open(running.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(lock, 0);
  // Held until the descriptor is closed, so recovery meets a lock it cannot get and has to leave
  // this folder alone.
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  // flock locks belong to open files, so a second open() sees the lock as another process would.
  auto first = recover_release(release_);
  ASSERT_TRUE(first.ok()) << first.error().message;
  EXPECT_EQ(first->removed, 1);
  // The release was in place all along, so nothing had to be put back, even though a folder was
  // removed.
  EXPECT_FALSE(first->restored);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(running));
  EXPECT_TRUE(fs::exists(other));
  EXPECT_EQ(read_file(release_ / "corvella"), "old");
  ::close(lock);

  // Released, it is stale too.
  auto recovered = recover_release(release_);
  // Closing the descriptor gave up the lock. The folder's contents are unchanged, so the lock
  // alone decides whether it counts as stale.
  ASSERT_TRUE(recovered.ok()) << recovered.error().message;
  EXPECT_EQ(recovered->removed, 1);
  EXPECT_FALSE(fs::exists(running));
}

}  // namespace
}  // namespace corvella::updater
