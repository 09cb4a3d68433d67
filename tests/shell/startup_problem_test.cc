// Start-up failures a user can meet are told in a dialog, never hidden: the
// decision table (what happened -> what the dialog says and offers), the file
// left untouched, status 101 on quit, and the new-library path.
#include "shell/app/startup_problem.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

#include "shell/app/run.h"
#include "store/database.h"
#include "store/migrations.h"
#include "store/prompt_store.h"
#include "tests/shell/shell_fixture.h"
#include "tests/store/damage.h"
#include "tests/store/hostile_schema.h"

namespace corvella::testing {
namespace {

namespace fs = std::filesystem;
using platform::StartupChoice;

// Joins the choices in the order offered, so comparing the text checks both which buttons there
// are and their order: open_folder then quit gives "open_folder,quit".
std::string choices_text(const std::vector<StartupChoice>& choices) {
  std::string text;
  for (StartupChoice choice : choices) {
    if (!text.empty()) text += ",";
    text += choice == StartupChoice::open_folder ? "open_folder" : choice == StartupChoice::new_library ? "new_library" : "quit";
  }
  return text;
}

// A migrated library with a few prompts, as a previous run left it.
void write_library(const fs::path& folder) {
  // A failed assertion in this helper returns from the helper only; the calling test carries on.
  auto file = store::open_and_migrate(folder, "sqlite:lumenark.db", store::migration_list());
  ASSERT_TRUE(file.ok()) << file.error().message;
  auto db = store::Database::open(*file);
  ASSERT_TRUE(db.ok());
  store::PromptStore prompts(*db);
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(prompts.create_prompt("Prompt " + std::to_string(i), "body", std::nullopt).ok());
}

// What one start met: its status, the dialogs it showed, the file afterwards.
struct StartRecord {
  // Stays -1 until a run has returned, so a record that was never filled in matches neither 0 nor
  // 101.
  int status = -1;
  std::vector<platform::StartupProblem> problems;
  std::vector<std::string> opened_urls;
  // True if the run left windows behind, shown or not; a failure met before the windows are made
  // leaves it false.
  bool windows = false;
};

// Runs one whole start on a fresh headless desktop. The answers are used up in order, one for each
// dialog; with an empty list the dialog ends in quit, which is where the 101 in the tests below
// comes from. The quit posted here waits for the loop, so status 0 means that the start got that
// far.
StartRecord start_once(const fs::path& home, std::vector<StartupChoice> answers) {
  platform::HeadlessPlatform desktop;
  desktop.answer_startup_problems(std::move(answers));
  // A start that gets as far as the loop ends at once.
  desktop.post_to_main([&desktop] { desktop.quit(0); });
  StartRecord record;
  record.status = run_application(desktop, environment_with({{"HOME", home.string()}}));
  record.problems = desktop.startup_problems();
  for (const auto& call : desktop.calls()) {
    if (call.name == "open_url") record.opened_urls.push_back(call.args.at(0));
  }
  record.windows = !desktop.window_labels().empty();
  return record;
}

// The record as one line of text, so a child process can hand it back.
std::string summary(const StartRecord& record) {
  // For one problem the line reads status, title, headline, choices, details, with a bar between
  // them. The details come last because they vary, which lets callers compare a fixed prefix.
  std::string text = std::to_string(record.status) + "|";
  for (const auto& problem : record.problems) {
    text += problem.title + "|" + problem.headline + "|" + choices_text(problem.choices) + "|" + problem.details;
  }
  return text;
}

// Runs `attempt` without the power to ignore file permissions: as root, in a
// child that has become "nobody". Answers the child's text.
std::string as_unprivileged(const std::function<std::string()>& attempt) {
  // Root may write to a file whatever its permission bits say, so a read-only library would open
  // normally. Any other user is already bound by them and needs no child.
  if (geteuid() != 0) return attempt();
  int ends[2];
  if (pipe(ends) != 0) return "pipe failed";
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    constexpr uid_t kNobody = 65534;
    // The group goes first: once the user id is given up, the process may no longer change its
    // group.
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    const std::string text = attempt();
    const ssize_t written = write(ends[1], text.data(), text.size());
    // _exit skips the exit handlers and stream flushing inherited from the test process. A short
    // write gives status 3, so cut-off text is not taken for an answer.
    _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 3);
  }
  // The parent has to close its copy of the writing end, or the read loop would never see the end
  // of the pipe and would hang.
  close(ends[1]);
  std::string text;
  char buffer[1024];
  ssize_t got = 0;
  while ((got = read(ends[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
  close(ends[0]);
  int status = 0;
  // Waits only after the pipe has been read to its end; a child with more text than the pipe holds
  // would otherwise block in write while the parent blocked here.
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the unprivileged child failed";
  return text;
}

// A row prepares a broken library, runs one start on it and then checks the dialog, the bytes of
// the file and the folder. The last row offers no new library, since its file is sound and merely
// cannot be written.
TEST(StartupProblem, EachFailureIsToldWithWhatToDoAndTheFileKept) {
  struct Case {
    const char* name;
    // Called with a folder that exists and is still empty; it must leave exactly one entry there,
    // the library file.
    std::function<void(const fs::path& folder, const fs::path& file)> prepare;
    bool unprivileged;  // read-only needs a user that file permissions bind
    const char* headline;
    const char* choices;
  };
  const Case cases[] = {
      {"not a database",
       [](const fs::path&, const fs::path& file) { std::ofstream(file, std::ios::binary) << std::string(3000, 'q'); },
       false, "The library file is not a Corvella library.", "open_folder,new_library,quit"},
      {"root page of prompts overwritten",
       [](const fs::path& folder, const fs::path& file) {
         write_library(folder);
         overwrite_root_page(file, "prompts");
       },
       false, "The library file is damaged.", "open_folder,new_library,quit"},
      {"a trigger another program added",
       [](const fs::path& folder, const fs::path& file) {
         write_library(folder);
         add_hostile_schema(file, kHostileSchemas[0]);
       },
       false, "The library file holds something Corvella did not put there.", "open_folder,new_library,quit"},
      {"read-only file",
       [](const fs::path& folder, const fs::path& file) {
         write_library(folder);
         // Others keep the read bit, so the unprivileged child can open the file and fails on
         // writing, not on reading.
         fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       },
       true, "Corvella cannot write to its library.", "open_folder,quit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir home;
    // The child running as another user needs read and search permission on the folders leading to
    // the library. The bits are added to those already set, and write is not among them.
    fs::permissions(home.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    const fs::path folder = home.path() / ".config" / "app.corvella.desktop";
    fs::create_directories(folder);
    fs::permissions(home.path() / ".config", fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(folder, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    const fs::path file = folder / "lumenark.db";
    c.prepare(folder, file);
    // Taken after the preparation, so a difference found later can only come from the start
    // itself.
    const std::string before = bytes_of(file);

    const auto attempt = [&] { return summary(start_once(home.path(), {})); };
    const std::string got = c.unprivileged ? as_unprivileged(attempt) : attempt();

    // Compares everything up to the details as a prefix, for example "101|Corvella cannot open its
    // library|The library file is damaged.|open_folder,new_library,quit|".
    EXPECT_EQ(got.rfind("101|Corvella cannot open its library|" + std::string(c.headline) + "|" + c.choices + "|", 0),
              0u)
        << got;
    EXPECT_NE(got.find("The library is " + file.string() + ". It was left as it was."), std::string::npos) << got;
    EXPECT_NE(got.find("Details: "), std::string::npos) << got;
    EXPECT_EQ(bytes_of(file), before);
    // A single entry means that no journal, backup or set-aside copy was left next to the library.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "nothing beside the file";
  }
}

TEST(StartupProblem, LockedLibraryIsToldAndQuitLeavesIt) {
  TempDir home;
  const fs::path folder = home.path() / ".config" / "app.corvella.desktop";
  write_library(folder);
  const fs::path file = folder / "lumenark.db";
  auto other = store::Database::open(file);
  ASSERT_TRUE(other.ok());
  // The open transaction keeps the library locked for as long as the start below runs. The
  // inserted tag is never committed.
  ASSERT_TRUE(other->execute_script("BEGIN EXCLUSIVE; INSERT INTO tags (name) VALUES ('held')").ok());

  const StartRecord record = start_once(home.path(), {});

  EXPECT_EQ(record.status, 101);
  ASSERT_EQ(record.problems.size(), 1u);
  EXPECT_EQ(record.problems[0].headline, "Another program is using the library.");
  // No new library is offered here: the file is in use, not damaged.
  EXPECT_EQ(choices_text(record.problems[0].choices), "open_folder,quit");
  EXPECT_NE(record.problems[0].details.find("The library is busy"), std::string::npos) << record.problems[0].details;
  EXPECT_FALSE(record.windows);
  // Ends the transaction and shows that the other program's connection still works after the
  // refused start.
  ASSERT_TRUE(other->execute_script("ROLLBACK").ok());
}

TEST(StartupProblem, OpenFolderKeepsAskingAndNewLibrarySetsTheFileAside) {
  TempDir home;
  const fs::path folder = home.path() / ".config" / "app.corvella.desktop";
  fs::create_directories(folder);
  const fs::path file = folder / "lumenark.db";
  const std::string notes(3000, 'q');
  std::ofstream(file, std::ios::binary) << notes;

  // Opening the folder does not settle the problem, so the dialog returns and takes the second
  // answer.
  const StartRecord record =
      start_once(home.path(), {StartupChoice::open_folder, StartupChoice::new_library});

  EXPECT_EQ(record.status, 0) << "the new library started";
  EXPECT_EQ(record.problems.size(), 2u) << "asked again after the folder was opened";
  // Compares the whole list: one address was opened, and it is the folder's, not the file's.
  EXPECT_EQ(record.opened_urls, std::vector<std::string>{file_uri(folder)});
  EXPECT_TRUE(record.windows);
  std::vector<fs::path> aside;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with("lumenark.db.damaged-")) aside.push_back(entry.path());
  }
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(bytes_of(aside[0]), notes);
  auto fresh = store::Database::open(file);
  ASSERT_TRUE(fresh.ok());
  // The query fails if the prompts table is missing, so its success shows that a migrated library
  // now stands at the old path.
  auto rows = fresh->fetch_all("SELECT COUNT(*) FROM prompts");
  ASSERT_TRUE(rows.ok()) << rows.error().message;
}

// A library whose schema is current is checked by the database worker once the
// loop runs; damage found there ends the loop and is told the same way, and a
// new library starts in a new process, since this one has made its windows.
TEST(StartupProblem, DamageFoundAfterTheStartIsToldAndANewLibraryRestarts) {
  TempDir home;
  const fs::path folder = home.path() / ".config" / "app.corvella.desktop";
  write_library(folder);
  const fs::path file = folder / "lumenark.db";
  overwrite_root_page(file, "prompts");
  const std::string damaged = bytes_of(file);

  // start_once is not used here because the quit it posts could end the loop before the worker's
  // check has answered.
  platform::HeadlessPlatform desktop;
  desktop.answer_startup_problems({StartupChoice::new_library});
  // No quit is posted: the check's answer alone must end the loop. A watchdog
  // ends a loop that would otherwise run on, and says so.
  std::atomic<bool> watchdog_fired = false;
  std::jthread watchdog([&desktop, &watchdog_fired](std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // The predicate is never true, so this wait returns false both when stopped and after 60
    // seconds; the next line tells the two apart.
    if (wake.wait_for(lock, stop, std::chrono::seconds(60), [] { return false; })) return;
    if (stop.stop_requested()) return;
    watchdog_fired = true;
    // Posted to the main thread because the watchdog runs on its own thread while the loop runs on
    // the main one.
    desktop.post_to_main([&desktop] { desktop.quit(0); });
  });
  const int status = run_application(desktop, environment_with({{"HOME", home.path().string()}}));
  // Stopped and joined before the results are read, so the flag and the desktop can no longer
  // change under the checks.
  watchdog.request_stop();
  watchdog.join();
  EXPECT_FALSE(watchdog_fired) << "the loop did not end on the damage found";

  EXPECT_EQ(status, 101) << "the restart is refused by the headless desktop";
  ASSERT_EQ(desktop.startup_problems().size(), 1u);
  EXPECT_EQ(desktop.startup_problems()[0].headline, "The library file is damaged.");
  std::vector<std::string> restarts;
  for (const auto& call : desktop.calls()) {
    if (call.name == "restart_into") restarts.push_back(call.args.at(0));
  }
  EXPECT_EQ(restarts, std::vector<std::string>{desktop.current_executable().string()});
  // The windows were already made by the time the damage was found, so they must be hidden, not
  // absent.
  for (const auto& label : desktop.window_labels()) EXPECT_FALSE(desktop.is_window_visible(label)) << label;
  std::vector<fs::path> beside;
  for (const auto& entry : fs::directory_iterator(folder)) beside.push_back(entry.path().filename());
  // The set-aside file is alone: the new library is left to the restarted process, so none stands
  // at the old path yet.
  ASSERT_EQ(beside.size(), 1u) << "no daily backup of a damaged file";
  EXPECT_TRUE(beside[0].string().starts_with("lumenark.db.damaged-")) << beside[0];
  EXPECT_EQ(bytes_of(folder / beside[0]), damaged);
}

TEST(StartupProblem, SetAsideNamesCarryTheUtcTimeAndNeverOverwrite) {
  TempDir dir;
  const fs::path file = dir.path() / "lumenark.db";
  const auto when = std::chrono::sys_days{std::chrono::year{2026} / 12 / 15} + std::chrono::hours{21} +
                    std::chrono::minutes{5} + std::chrono::seconds{9};
  // The parts are padded to two digits, so 21:05:09 becomes 210509.
  EXPECT_EQ(set_aside_name(file, when).filename(), "lumenark.db.damaged-20261215T210509Z");

  std::ofstream(file) << "first";
  std::ofstream(dir.path() / "lumenark.db-journal") << "its journal";
  auto first = set_library_aside(file, when);
  ASSERT_TRUE(first.ok()) << first.error().message;
  EXPECT_EQ(bytes_of(*first), "first");
  // SQLite finds a rollback journal by the database's name plus "-journal", so the journal has to
  // move under the matching new name to stay paired with its file.
  EXPECT_EQ(bytes_of(first->string() + "-journal"), "its journal");
  std::ofstream(file) << "second";
  auto second = set_library_aside(file, when);
  ASSERT_TRUE(second.ok()) << second.error().message;
  // The same time gives a name that is already taken, so a "-2" is added instead of replacing the
  // first file.
  EXPECT_EQ(second->filename(), "lumenark.db.damaged-20261215T210509Z-2");
  EXPECT_EQ(bytes_of(*first), "first");
  EXPECT_FALSE(fs::exists(file));
}

TEST(StartupProblem, FileUriEscapesWhatIsNotPlain) {
  // Slashes stay as they are, the space becomes %20, and ü is escaped as its two UTF-8 bytes, C3
  // and BC.
  EXPECT_EQ(file_uri("/home/ada/My Notes/ü"), "file:///home/ada/My%20Notes/%C3%BC");
}

}  // namespace
}  // namespace corvella::testing
