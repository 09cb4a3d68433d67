// What an export holds for each scope, and where its files go.
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "tests/portable/portable_test_support.h"

namespace corvella::store::portable::testing {
namespace {

using Json = nlohmann::json;

class ExportTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    work_ = ok(store().create_collection("Work"));
    home_ = ok(store().create_collection("Home"));
    ok(store().get_or_create_tag("unused"));
    a_ = prompt("A", "in work", work_, {"x"});
    b_ = prompt("B", "at home", home_, {"y"});
    c_ = prompt("C", "trashed from work", work_, {"z"});
    ok(store().trash_prompt(c_));
    d_ = prompt("D", "in nothing", std::nullopt, {});
  }

  std::vector<std::string> titles(const Json& document) {
    std::vector<std::string> titles;
    for (const Json& prompt : document["prompts"]) titles.push_back(prompt["title"]);
    return titles;
  }

  std::int64_t work_ = 0, home_ = 0, a_ = 0, b_ = 0, c_ = 0, d_ = 0;
};

TEST_F(ExportTest, ScopesChooseThePrompts) {
  struct Case {
    const char* name;
    Scope scope;
    std::vector<std::string> titles;
    std::vector<std::string> collections;
    std::vector<std::string> tags;
  };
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
    EXPECT_EQ(document["tags"].get<std::vector<std::string>>(), test.tags);

    const TempDir dir;
    EXPECT_EQ(ok(export_markdown(db(), test.scope, dir.path())), static_cast<int>(test.titles.size()));
  }
}

TEST_F(ExportTest, UnknownIdsAreRefused) {
  EXPECT_EQ(error_of(export_json(db(), {999, std::nullopt})), "there is no collection with id 999");
  EXPECT_EQ(error_of(export_json(db(), {std::nullopt, std::vector<std::int64_t>{a_, 999}})),
            "there is no prompt with id 999");
  const TempDir dir;
  EXPECT_EQ(error_of(export_markdown(db(), {999, std::nullopt}, dir.path() / "out")), "there is no collection with id 999");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "out"));
}

TEST_F(ExportTest, TitlesThatNameOtherPlacesStayInTheFolder) {
  const std::vector<std::string> titles = {"../../escaped", "/etc/passwd", "..", ".", "a/../../b", "..\\..\\win",
                                           "~/home", "sub/dir/file"};
  for (const std::string& title : titles) prompt(title, "body");
  const TempDir dir;
  const auto folder = dir.path() / "deep" / "out";
  ok(export_markdown(db(), {}, folder));
  const std::vector<std::string> names = names_in(folder);  // fails on anything below the folder
  EXPECT_EQ(names.size(), titles.size() + 4);
  // Nothing anywhere else in the tree.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    if (!entry.is_directory()) {
      EXPECT_EQ(entry.path().parent_path(), folder) << entry.path();
    }
  }
  for (const std::string& name : names) {
    EXPECT_EQ(name.find('/'), std::string::npos) << name;
    EXPECT_FALSE(name.starts_with('.')) << name;
  }
}

TEST_F(ExportTest, ALinkUnderAnExportedNameIsNotFollowed) {
  const TempDir outside;
  const auto secret = outside.path() / "secret.txt";
  write_text(secret, "keep me");
  const TempDir dir;
  std::filesystem::create_symlink(secret, dir.path() / "A.md");
  const std::string error = error_of(export_markdown(db(), {}, dir.path()));
  EXPECT_NE(error.find("A.md"), std::string::npos) << error;
  EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
  EXPECT_EQ(read_text(secret), "keep me");
}

TEST_F(ExportTest, ReExportReplacesItsOwnFilesWithTheSameNames) {
  const TempDir dir;
  ok(export_markdown(db(), {}, dir.path()));
  const std::vector<std::string> first = names_in(dir.path());
  ok(store().update_prompt(a_, "A", "changed body", CollectionUpdate::keep()));
  ok(export_markdown(db(), {}, dir.path()));
  EXPECT_EQ(names_in(dir.path()), first);
  EXPECT_TRUE(read_text(dir.path() / "A.md").ends_with("---\nchanged body"));
}

TEST_F(ExportTest, AFileWhereTheFolderShouldBeIsAnError) {
  const TempDir dir;
  write_text(dir.path() / "taken", "a file");
  const std::string error = error_of(export_markdown(db(), {}, dir.path() / "taken"));
  EXPECT_NE(error.find("taken"), std::string::npos) << error;
}

TEST_F(ExportTest, AJsonFileIsReplacedWholeOrNotAtAll) {
  const TempDir dir;
  const auto file = dir.path() / "library.json";
  write_text(file, "the last export");
  EXPECT_EQ(ok(export_json_file(db(), {}, file)), 4);
  EXPECT_EQ(titles(Json::parse(read_text(file))), (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"library.json"});

  // A folder where the file should go: refused, and nothing is written beside it.
  std::filesystem::create_directory(dir.path() / "folder.json");
  const std::string error = error_of(export_json_file(db(), {}, dir.path() / "folder.json"));
  EXPECT_NE(error.find("is a folder"), std::string::npos) << error;
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"folder.json", "library.json"}));

  // A write that fails is an error naming the file, and leaves nothing behind.
  const std::string missing = error_of(export_json_file(db(), {}, dir.path() / "no such folder" / "library.json"));
  EXPECT_NE(missing.find("library.json"), std::string::npos) << missing;
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"folder.json", "library.json"}));
}

}  // namespace
}  // namespace corvella::store::portable::testing
