// What an export holds for each scope, and where its files go.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "store/portable/markdown_file.h"
#include "tests/portable/portable_test_support.h"

namespace corvella::store::portable::testing {
namespace {

using Json = nlohmann::json;

// Writes past `bytes` fail as on a full disk (EFBIG instead of SIGXFSZ), until
// the end of the scope.
class FileSizeLimit {
 public:
  // Lowers only the soft limit and keeps the old hard one, since a process without privileges
  // could not raise a lowered hard limit again. The limit holds for the whole process, not just
  // for the export's files.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // SIGXFSZ ends the process by default. It is ignored before the limit drops, so that an
    // oversized write returns an error the export can handle.
    saved_signal_ = ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, saved_.rlim_max};
    // EXPECT and not ASSERT: the fatal macros return from the function, which a constructor does
    // not allow.
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  }
  // Undoes the steps in reverse: the old limit comes back first, while the signal is still
  // ignored, and then the old handler.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, saved_signal_);
  }
  // A copy would put the saved limit back a second time, and perhaps too early, while the first
  // object still counts on the low one.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  // The limit found on entry; its hard part is also reused for the lowered limit.
  rlimit saved_{};
  sighandler_t saved_signal_ = SIG_DFL;
};

class ExportTest : public LibraryTest {
 protected:
  // The base SetUp must run first, as the next lines already use store(). Prompts are created in
  // the order A to D, so their ids rise in that order, and the expected lists follow it.
  void SetUp() override {
    LibraryTest::SetUp();
    work_ = ok(store().create_collection("Work"));
    home_ = ok(store().create_collection("Home"));
    // A tag on no prompt: only an export of the whole library has cause to list it.
    ok(store().get_or_create_tag("unused"));
    a_ = prompt("A", "in work", work_, {"x"});
    b_ = prompt("B", "at home", home_, {"y"});
    c_ = prompt("C", "trashed from work", work_, {"z"});
    // Trashed after it was created in Work with tag "z", so it can show that a collection's export
    // leaves trash out while an explicit selection keeps it.
    ok(store().trash_prompt(c_));
    // Has neither collection nor tags, so it adds nothing to those two lists when it is selected.
    d_ = prompt("D", "in nothing", std::nullopt, {});
  }

  // Keeps the order of the document, so comparing the result checks the order of the prompts as
  // well as the choice.
  std::vector<std::string> titles(const Json& document) {
    std::vector<std::string> titles;
    for (const Json& prompt : document["prompts"]) titles.push_back(prompt["title"]);
    return titles;
  }

  // Ids are filled in by SetUp; 0 is only the value before that.
  std::int64_t work_ = 0, home_ = 0, a_ = 0, b_ = 0, c_ = 0, d_ = 0;
};

TEST_F(ExportTest, ScopesChooseThePrompts) {
  // The scope and the three lists it must yield. Collections and tags are checked too, because an
  // export carries only those its prompts use, except for the whole library.
  struct Case {
    const char* name;
    Scope scope;
    std::vector<std::string> titles;
    std::vector<std::string> collections;
    std::vector<std::string> tags;
  };
  // A scope holds an optional collection id and an optional list of prompt ids, and both filters
  // apply when both are given: Work with {a_, b_} leaves only A. An absent list means no filter,
  // but an empty one selects nothing. The selection {d_, c_} comes out as C, D, so the order is by
  // id and not as asked.
  const std::vector<Case> cases = {
      {"whole library, trash and unused tags included", {}, {"A", "B", "C", "D"}, {"Work", "Home"}, {"unused", "x", "y", "z"}},
      {"a collection: its live prompts", {work_, std::nullopt}, {"A"}, {"Work"}, {"x"}},
      {"a selection, trashed included", {std::nullopt, std::vector<std::int64_t>{d_, c_}}, {"C", "D"}, {"Work"}, {"z"}},
      {"a selection within a collection", {work_, std::vector<std::int64_t>{a_, b_}}, {"A"}, {"Work"}, {"x"}},
      {"an empty selection", {std::nullopt, std::vector<std::int64_t>{}}, {}, {}, {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const Json document = Json::parse(ok(export_json(db(), test.scope)));
    EXPECT_EQ(titles(document), test.titles);
    std::vector<std::string> collections;
    for (const Json& collection : document["collections"]) collections.push_back(collection["name"]);
    EXPECT_EQ(collections, test.collections);
    // For the selection of C and D this must be just "z", the one tag those two prompts carry.
    EXPECT_EQ(document["tags"].get<std::vector<std::string>>(), test.tags);

    const TempDir dir;
    // Markdown writes one file per prompt and returns their number, so it must agree with the JSON
    // for the same scope, down to 0 for the empty selection.
    EXPECT_EQ(ok(export_markdown(db(), test.scope, dir.path())), static_cast<int>(test.titles.size()));
  }
}

TEST_F(ExportTest, UnknownIdsAreRefused) {
  EXPECT_EQ(error_of(export_json(db(), {999, std::nullopt})), "there is no collection with id 999");
  // One unknown id refuses the whole export, even though a_ in the same list exists.
  EXPECT_EQ(error_of(export_json(db(), {std::nullopt, std::vector<std::int64_t>{a_, 999}})),
            "there is no prompt with id 999");
  const TempDir dir;
  EXPECT_EQ(error_of(export_markdown(db(), {999, std::nullopt}, dir.path() / "out")), "there is no collection with id 999");
  // The folder must not even have been created, so the scope has to be checked before the disk is
  // touched.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "out"));
}

TEST_F(ExportTest, TitlesThatNameOtherPlacesStayInTheFolder) {
  // Joined to the folder unchanged, these would leave it: std::filesystem drops the left side when
  // the right side is absolute, as with "/etc/passwd", and "../../escaped" climbs two levels.
  const std::vector<std::string> titles = {"../../escaped", "/etc/passwd", "..", ".", "a/../../b", "..\\..\\win",
                                           "~/home", "sub/dir/file"};
  for (const std::string& title : titles) prompt(title, "body");
  const TempDir dir;
  // Two levels down and not yet there, so the export must create both. The depth also means that
  // "../../escaped" would land in dir itself, where the walk over the tree below finds it.
  const auto folder = dir.path() / "deep" / "out";
  ok(export_markdown(db(), {}, folder));
  const std::vector<std::string> names = names_in(folder);  // fails on anything below the folder
  // 8 titles and the fixture's 4 prompts give 12 files. Fewer would mean that two titles were
  // reduced to the same name and one overwrote the other.
  EXPECT_EQ(names.size(), titles.size() + 4);
  // Nothing anywhere else in the tree.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    if (!entry.is_directory()) {
      EXPECT_EQ(entry.path().parent_path(), folder) << entry.path();
    }
  }
  for (const std::string& name : names) {
    EXPECT_EQ(name.find('/'), std::string::npos) << name;
    // A leading dot would hide the file, and an import of the folder passes hidden files over, so
    // the prompt would be lost on the way back.
    EXPECT_FALSE(name.starts_with('.')) << name;
  }
}

TEST_F(ExportTest, ALinkUnderAnExportedNameIsNotFollowed) {
  const TempDir outside;
  const auto secret = outside.path() / "secret.txt";
  write_text(secret, "keep me");
  const TempDir dir;
  // Stands where prompt A's file would go. An export that opened this name for writing would
  // overwrite the secret through the link.
  std::filesystem::create_symlink(secret, dir.path() / "A.md");
  EXPECT_EQ(ok(export_markdown(db(), {}, dir.path())), 4);
  EXPECT_EQ(read_text(secret), "keep me");
  // The link itself must survive too, not be replaced by a regular file.
  EXPECT_EQ(std::filesystem::read_symlink(dir.path() / "A.md"), secret);
  // Prompt A was still exported, under the next free name, and its front matter keeps the plain
  // title without the "(2)".
  EXPECT_EQ(ok(read_markdown(read_text(dir.path() / "A (2).md"), "")).title, "A");
}

// Whatever holds a prompt's file name and is not an earlier export's file is
// left as it was; the prompt takes the next free name, the same one each time.
TEST_F(ExportTest, WhatTheUserKeepsUnderAnExportedNameIsLeftAlone) {
  // The exact text an export writes for A, which comes first in the library. Several cases alter
  // it slightly, to show that a near match does not pass for an earlier export's file.
  const std::string own = write_markdown(ok(read_library(db(), {})).prompts.front());  // A as exported
  // Fatal, because the cases below cut and rebuild the front matter on the assumption that it
  // opens this way.
  ASSERT_TRUE(own.starts_with("---\ntitle: \"A\"\n")) << own;
  // Runs up to and including the closing line: the 5 skips over "\n---\n". The opening "---"
  // cannot match, since no newline stands before it.
  const std::string own_front_matter = own.substr(0, own.find("\n---\n") + 5);
  struct Case {
    const char* name;
    // Puts something at the path it is given. This is a function and not a text, as some cases
    // need a link, a folder or a FIFO.
    std::function<void(const std::filesystem::path&)> make;
  };
  const TempDir outside;
  const auto secret = outside.path() / "secret.txt";
  write_text(secret, "keep me");
  // The case with an added key drops the last 4 characters, the closing "---\n", then appends the
  // new key and closes again. The reformatted one only takes the quotes off the title and goes on
  // from "tags:", so a reader of YAML sees the same title but the bytes differ.
  const std::vector<Case> cases = {
      {"notes of the user's", [](const auto& file) { write_text(file, "my own notes"); }},
      {"another program's front matter with the same title",
       [](const auto& file) { write_text(file, "---\ntitle: \"A\"\ndate: 2024-01-01\n---\nmy post"); }},
      {"an export's front matter with a key added",
       [&](const auto& file) { write_text(file, own_front_matter.substr(0, own_front_matter.size() - 4) + "author: me\n---\nx"); }},
      {"an export's front matter reformatted",
       [&](const auto& file) { write_text(file, "---\ntitle: A\n" + own_front_matter.substr(own_front_matter.find("tags:"))); }},
      {"an export's front matter behind a byte-order mark", [&](const auto& file) { write_text(file, "\xEF\xBB\xBF" + own); }},
      {"a front matter never closed", [](const auto& file) { write_text(file, "---\ntitle: \"A\"\n" + std::string(300'000, 'x')); }},
      {"an empty file", [](const auto& file) { write_text(file, ""); }},
      {"a link to a file elsewhere", [&](const auto& file) { std::filesystem::create_symlink(secret, file); }},
      {"a link to nowhere", [&](const auto& file) { std::filesystem::create_symlink(outside.path() / "gone", file); }},
      {"a folder", [](const auto& file) { std::filesystem::create_directory(file); }},
      {"a FIFO", [](const auto& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0); }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const TempDir dir;
    const auto file = dir.path() / "A.md";
    test.make(file);
    // symlink_status looks at the link itself; status would follow it and report the type of the
    // target, or none for the link to nowhere.
    const auto status = std::filesystem::symlink_status(file);
    // Only a regular file is read. Reading the FIFO would wait for a writer, and a link would give
    // the text of its target.
    const std::string before = std::filesystem::is_regular_file(status) ? read_text(file) : "";
    // Twice: exporting again replaces its own "A (2).md" and makes no third file.
    for (int round = 0; round < 2; ++round) {
      // The body changes with each round, so the check of "A (2).md" proves that the second export
      // rewrote the file and did not just leave it there.
      ok(store().update_prompt(a_, "A", "round " + std::to_string(round), CollectionUpdate::keep()));
      EXPECT_EQ(ok(export_markdown(db(), {}, dir.path())), 4);
      EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"A (2).md", "A.md", "B.md", "C.md", "D.md"}));
      EXPECT_EQ(ok(read_markdown(read_text(dir.path() / "A (2).md"), "")).body, "round " + std::to_string(round));
    }
    // A FIFO, folder or link must still be what it was, which comparing contents could not show.
    EXPECT_EQ(std::filesystem::symlink_status(file).type(), status.type());
    if (std::filesystem::is_regular_file(status)) EXPECT_EQ(read_text(file), before);
  }
  // Two cases hold or could reach a link out of the folder; the file outside must be untouched
  // after all of them.
  EXPECT_EQ(read_text(secret), "keep me");
}

// Each exported file is known again however odd its title, tags or collection.
TEST_F(ExportTest, ExportingAgainMakesNoSecondFile) {
  // Texts that YAML would read as something else if they stood unquoted, such as "yes", "- x" and
  // "---", besides control characters, an empty title, and one of 4096 bytes, far more than common
  // file systems allow in a file name.
  const std::vector<std::string> texts = {"yes", "- x", "tab\there", "two\nlines", "quote\"s", "back\\slash",
                                          "émoji 😀", "---", "...", "", std::string(4096, 'l')};
  const std::int64_t collection = ok(store().create_collection("\"quoted\" collection"));
  // Each text serves as title and as tag, so both places must come back the same. The empty text
  // is used only as a title and gets the tag "t".
  for (const std::string& text : texts) prompt(text, "body", collection, {text.empty() ? "t" : text, "b"});
  // Set by SQL on one prompt only, so that a file whose prompt has a copy time is recognized as
  // well.
  ok(db().execute("UPDATE prompts SET last_copied_at = '2024-03-01 12:00:00' WHERE title = 'yes'"));
  const TempDir dir;
  // 4 from the fixture and 11 texts make 15 files.
  EXPECT_EQ(ok(export_markdown(db(), {}, dir.path())), 4 + static_cast<int>(texts.size()));
  const std::vector<std::string> first = names_in(dir.path());
  ok(export_markdown(db(), {}, dir.path()));
  // Had the second run failed to recognize one of its own files, a name ending in "(2)" would have
  // been added here.
  EXPECT_EQ(names_in(dir.path()), first);
}

// A write that fails part way (here a file size limit, as a full disk would)
// leaves no half file under a prompt's name and no file of its own behind.
TEST_F(ExportTest, AFailedWriteLeavesEveryFileWholeOrAbsent) {
  // 64 KiB of body against the 16 KiB limit below: this file must fail while the small ones A to D
  // fit. The JSON document holds the same body, so it fails too.
  const std::int64_t big = prompt("Big", std::string(64 * 1024, 'o'));
  const TempDir dir;
  const auto markdown = dir.path() / "md";
  ok(export_markdown(db(), {}, markdown));
  // Kept as the whole earlier file, to compare after the failed export.
  const std::string exported_big = read_text(markdown / "Big.md");
  std::filesystem::create_directory(dir.path() / "json");
  const auto json = dir.path() / "json" / "library.json";
  ok(export_json_file(db(), {}, json));
  const std::string exported_json = read_text(json);
  const std::vector<std::string> before_markdown = names_in(markdown);
  // The new body has the same length but other letters, so neither a partly written nor a fully
  // replaced file could pass for the old one.
  ok(store().update_prompt(big, "Big", std::string(64 * 1024, 'n'), CollectionUpdate::keep()));
  {
    // Lives only within this block; the old limit is back before the checks that follow.
    const FileSizeLimit limit(16 * 1024);
    const std::string markdown_error = error_of(export_markdown(db(), {}, markdown));
    EXPECT_NE(markdown_error.find("Big.md"), std::string::npos) << markdown_error;
    const std::string json_error = error_of(export_json_file(db(), {}, json));
    EXPECT_NE(json_error.find("library.json"), std::string::npos) << json_error;
    // Exports into a folder that does not exist yet, where no earlier file can hide what a failed
    // write leaves.
    const std::string new_error = error_of(export_markdown(db(), {}, dir.path() / "new"));
    EXPECT_NE(new_error.find("Big.md"), std::string::npos) << new_error;
    // Big was created last and so has the highest id: the four before it are done when its write
    // fails, and the message tells the user how far the export came.
    EXPECT_NE(new_error.find("(4 of 5 files were written)"), std::string::npos) << new_error;
  }
  EXPECT_EQ(read_text(markdown / "Big.md"), exported_big);
  // The same list of names means that no temporary file of the failed write stayed behind.
  EXPECT_EQ(names_in(markdown), before_markdown);
  EXPECT_EQ(read_text(json), exported_json);
  EXPECT_EQ(names_in(dir.path() / "json"), std::vector<std::string>{"library.json"});
  // The files before Big in id order are whole; Big has none.
  EXPECT_EQ(names_in(dir.path() / "new"), (std::vector<std::string>{"A.md", "B.md", "C.md", "D.md"}));
}

// No name beside the JSON file is written over or removed, whatever it is.
TEST_F(ExportTest, AJsonExportTouchesNothingBesideItsFile) {
  const TempDir outside;
  const auto secret = outside.path() / "secret.txt";
  write_text(secret, "keep me");
  const TempDir dir;
  const auto file = dir.path() / "x.json";
  // Names a writer could pick for its temporary file. Both belong to the user here, one a plain
  // file and one a link to the secret.
  write_text(dir.path() / "x.json.partial", "the user's own");
  std::filesystem::create_symlink(secret, dir.path() / "x.json.tmp");
  EXPECT_EQ(ok(export_json_file(db(), {}, file)), 4);
  EXPECT_EQ(read_text(dir.path() / "x.json.partial"), "the user's own");
  EXPECT_EQ(std::filesystem::read_symlink(dir.path() / "x.json.tmp"), secret);
  // Only x.json is new, so whatever the export wrote on the way is gone again.
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"x.json", "x.json.partial", "x.json.tmp"}));

  // A link of that name too; the export still succeeds.
  std::filesystem::remove(dir.path() / "x.json.partial");
  // Now a write through this name would reach the secret outside the folder.
  std::filesystem::create_symlink(secret, dir.path() / "x.json.partial");
  // x.json exists by now, so this run also covers replacing an earlier export.
  EXPECT_EQ(ok(export_json_file(db(), {}, file)), 4);
  EXPECT_EQ(std::filesystem::read_symlink(dir.path() / "x.json.partial"), secret);
  EXPECT_EQ(read_text(secret), "keep me");
}

TEST_F(ExportTest, ReExportReplacesItsOwnFilesWithTheSameNames) {
  const TempDir dir;
  ok(export_markdown(db(), {}, dir.path()));
  const std::vector<std::string> first = names_in(dir.path());
  ok(store().update_prompt(a_, "A", "changed body", CollectionUpdate::keep()));
  ok(export_markdown(db(), {}, dir.path()));
  // The old file of A is recognized as an export's own although its body is about to change, so it
  // is replaced and no "A (2).md" appears.
  EXPECT_EQ(names_in(dir.path()), first);
  // The body follows the closing line directly and ends the file, with no newline added.
  EXPECT_TRUE(read_text(dir.path() / "A.md").ends_with("---\nchanged body"));
}

TEST_F(ExportTest, AFileWhereTheFolderShouldBeIsAnError) {
  const TempDir dir;
  write_text(dir.path() / "taken", "a file");
  const std::string error = error_of(export_markdown(db(), {}, dir.path() / "taken"));
  // The message must name the path, so that the user can tell which one is in the way.
  EXPECT_NE(error.find("taken"), std::string::npos) << error;
}

TEST_F(ExportTest, AJsonFileIsReplacedWholeOrNotAtAll) {
  const TempDir dir;
  const auto file = dir.path() / "library.json";
  // Not JSON and not something an export wrote. Unlike a Markdown export, which steps aside to a
  // free name, a JSON export replaces the file at the path it was given.
  write_text(file, "the last export");
  EXPECT_EQ(ok(export_json_file(db(), {}, file)), 4);
  EXPECT_EQ(titles(Json::parse(read_text(file))), (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"library.json"});

  // A folder where the file should go: refused, and nothing is written beside it.
  std::filesystem::create_directory(dir.path() / "folder.json");
  // Replacing a folder with a file is refused with a reason of its own rather than a bare system
  // error.
  const std::string error = error_of(export_json_file(db(), {}, dir.path() / "folder.json"));
  EXPECT_NE(error.find("is a folder"), std::string::npos) << error;
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"folder.json", "library.json"}));

  // A write that fails is an error naming the file, and leaves nothing behind.
  const std::string missing = error_of(export_json_file(db(), {}, dir.path() / "no such folder" / "library.json"));
  EXPECT_NE(missing.find("library.json"), std::string::npos) << missing;
  // The missing parent folder was not created either, unlike the target folder of a Markdown
  // export.
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"folder.json", "library.json"}));
}

// The open library's files are never an export's target, however they are
// named; a JSON text over the library would leave the app writing to a
// deleted file.
TEST_F(ExportTest, TheLibrarysOwnFilesAreNeverATarget) {
  const std::filesystem::path library = file();
  // Made before the refused exports, so that there is a real backup to aim at, and its bytes are
  // kept for the comparison at the end.
  const std::filesystem::path backup = ok(make_backup(db(), backup_folder_of(library), kDailyBackup));
  const std::string backup_bytes = read_text(backup);
  const TempDir elsewhere;
  // Four detours to the library's files. A symbolic link or a linked folder shows when the path is
  // resolved, but a hard link is an equal name for the same file, so only comparing the files
  // themselves reveals it.
  std::filesystem::create_symlink(library, elsewhere.path() / "link.json");
  std::filesystem::create_hard_link(library, elsewhere.path() / "hard.json");
  std::filesystem::create_symlink(backup, elsewhere.path() / "backup.json");
  std::filesystem::create_directory_symlink(library.parent_path(), elsewhere.path() / "config");
  struct Case {
    std::filesystem::path target;
    const char* why;
  };
  const std::string name = library.filename().string();
  // The error must give the right reason for each path. The journal, log and shared-memory files
  // need not exist at this time, as the check of the suffixes below confirms, so they have to be
  // known by name, even through the linked folder "config".
  const std::vector<Case> cases = {
      {library, "it is the open library ("},
      {library.parent_path() / "." / name, "it is the open library ("},
      {elsewhere.path() / "config" / name, "it is the open library ("},
      {elsewhere.path() / "link.json", "it is the open library ("},
      {elsewhere.path() / "hard.json", "it is the open library ("},
      {library.string() + "-journal", "it is the open library's journal"},
      {elsewhere.path() / "config" / (name + "-journal"), "it is the open library's journal"},
      {library.string() + "-wal", "it is the open library's write-ahead log"},
      {library.string() + "-shm", "it is the open library's shared-memory file"},
      {backup, "it is a backup of the library ("},
      {elsewhere.path() / "backup.json", "it is a backup of the library ("},
      {backup_folder_of(library) / "new.json", "it is in the library's backups folder"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.target);
    const std::string error = error_of(export_json_file(db(), {}, test.target));
    // rfind with position 0 tests only the start of the text, so the result is 0 exactly when the
    // message begins so. The target appears as the caller wrote it, not resolved.
    EXPECT_EQ(error.rfind("cannot export to " + test.target.string() + ": " + test.why, 0), 0u) << error;
  }
  // A Markdown export takes a folder, so here the backups folder itself is a possible target, with
  // wording of its own, and so is a subfolder that does not exist yet.
  const std::vector<Case> folders = {
      {library, "it is the open library ("},
      {backup_folder_of(library), "it is the library's backups folder"},
      {backup_folder_of(library) / "md", "it is in the library's backups folder"},
  };
  for (const Case& test : folders) {
    SCOPED_TRACE(test.target);
    const std::string error = error_of(export_markdown(db(), {}, test.target));
    EXPECT_EQ(error.rfind("cannot export to " + test.target.string() + ": " + test.why, 0), 0u) << error;
  }
  EXPECT_EQ(read_text(backup), backup_bytes);
  // The backup is still the only entry, so neither "new.json" nor the folder "md" was created.
  EXPECT_EQ(names_in(backup_folder_of(library)), std::vector<std::string>{backup.filename().string()});
  for (const char* suffix : {"-journal", "-wal", "-shm"}) EXPECT_FALSE(std::filesystem::exists(library.string() + suffix));
  // SQLite answers integrity_check with the single row "ok" when it finds nothing wrong, so the
  // library file was not written over.
  EXPECT_EQ(ok(db().fetch_all("PRAGMA integrity_check")).front().front(), Value(std::string("ok")));
  EXPECT_EQ(rows(db(), "prompts"), 4);

  // The library's folder itself takes Markdown files beside the library: none
  // of their names can be one of the library's, and nothing there is replaced.
  EXPECT_EQ(ok(export_markdown(db(), {}, library.parent_path())), 4);
  // Checked again, since this export was allowed and wrote right beside the open library.
  EXPECT_EQ(ok(db().fetch_all("PRAGMA integrity_check")).front().front(), Value(std::string("ok")));
}

}  // namespace
}  // namespace corvella::store::portable::testing
