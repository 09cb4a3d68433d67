// The title, body and name limits: at the limit kept, over it refused with a
// text that names the field and the limit, on create and on update alike.
#include "store/limits.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/store/test_store.h"

namespace corvella::store::testing {
namespace {

// "é" is two bytes, "𝄞" four: limits count bytes, not characters.
std::string repeat(std::string_view unit, std::size_t times) {
  // The size is counted in bytes of the unit: "é" taken 2048 times gives 4096 bytes.
  std::string text;
  text.reserve(unit.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += unit;
  return text;
}

// One title and body pair with its expected fate. The refusal is searched for inside the error, so
// it may be just the start of the message.
struct SizeCase {
  const char* name;
  std::string title;
  std::string body;
  const char* refusal;  // null: stored
};

// The byte counts in the messages follow from the sizes: 4096 / 4 + 1 = 1025 four-byte characters
// make 4100 bytes, and 2097152 two-byte characters plus "x" make 4194305. In the last case both
// fields are too long and the title must be the one reported.
std::vector<SizeCase> size_cases() {
  return {
      {"title at the limit", std::string(kMaxTitleBytes, 't'), "b", nullptr},
      {"title one byte over", std::string(kMaxTitleBytes + 1, 't'), "b",
       "The title is too long: 4097 bytes; the limit is 4 KiB (4096 bytes)."},
      {"two-byte title at the limit", repeat("é", kMaxTitleBytes / 2), "", nullptr},
      {"four-byte title over by one character", repeat("𝄞", kMaxTitleBytes / 4 + 1), "",
       "The title is too long: 4100 bytes; the limit is 4 KiB (4096 bytes)."},
      {"body at the limit", "t", std::string(kMaxBodyBytes, 'b'), nullptr},
      {"body one byte over", "t", std::string(kMaxBodyBytes + 1, 'b'),
       "The body is too long: 4194305 bytes; the limit is 4 MiB (4194304 bytes)."},
      {"multibyte body just over", "t", repeat("é", kMaxBodyBytes / 2) + "x",
       "The body is too long: 4194305 bytes; the limit is 4 MiB (4194304 bytes)."},
      {"both over: the title is named", std::string(kMaxTitleBytes + 1, 't'), std::string(kMaxBodyBytes + 1, 'b'),
       "The title is too long"},
  };
}

class PromptLimitsTest : public StoreTest {};

TEST_F(PromptLimitsTest, CreateKeepsUpToTheLimitAndRefusesBeyond) {
  for (const SizeCase& c : size_cases()) {
    SCOPED_TRACE(c.name);
    // Taken anew for each case, since accepted cases leave their prompt in the table.
    const std::int64_t before = count("SELECT COUNT(*) FROM prompts");
    Result<std::int64_t> created = store().create_prompt(c.title, c.body, std::nullopt);
    if (c.refusal == nullptr) {
      const std::int64_t id = ok(std::move(created));
      auto stored = ok(store().get_prompt(id));
      ASSERT_TRUE(stored.has_value());
      EXPECT_EQ(stored->title, c.title);
      // Only the sizes are compared, so a mismatch does not print megabytes of text.
      EXPECT_EQ(stored->body.size(), c.body.size());
      continue;
    }
    EXPECT_NE(error_of(created).find(c.refusal), std::string::npos) << error_of(created);
    // A refused create must not leave a row behind.
    EXPECT_EQ(count("SELECT COUNT(*) FROM prompts"), before);
  }
}

TEST_F(PromptLimitsTest, UpdateRefusesBeyondTheLimitAndKeepsTheStoredText) {
  // All cases share this one prompt, so each has to find it with the title "Kept" and the body
  // "kept body".
  const std::int64_t id = ok(store().create_prompt("Kept", "kept body", std::nullopt));
  for (const SizeCase& c : size_cases()) {
    SCOPED_TRACE(c.name);
    Status updated = store().update_prompt(id, c.title, c.body, CollectionUpdate::keep());
    if (c.refusal == nullptr) {
      ok(updated);
      EXPECT_EQ(ok(store().get_prompt(id))->title, c.title);
      // Puts the first text back after an accepted update; without it the next refused case would
      // find the title of this one.
      ok(store().update_prompt(id, "Kept", "kept body", CollectionUpdate::keep()));
      continue;
    }
    EXPECT_NE(error_of(updated).find(c.refusal), std::string::npos) << error_of(updated);
    auto stored = ok(store().get_prompt(id));
    // Title and body are both checked because a refusal for one must stop the other as well. In
    // "body one byte over" the title "t" is fine by itself, yet it must not be stored.
    EXPECT_EQ(stored->title, "Kept");
    EXPECT_EQ(stored->body, "kept body");
  }
}

// The refusal is an owned string here, not a literal, because its text is put together from the
// field name.
struct NameCase {
  const char* name;
  std::string text;
  std::optional<std::string> refusal;  // none: kept
};

// `field` is "tag name" or "collection name".
std::vector<NameCase> name_cases(const std::string& field) {
  // The third text is 2 + 4096 + 2 = 4100 bytes and is still kept, so the limit applies after
  // trimming. It uses "m" because a second name made of "n" would be the tag from the first case,
  // and the tag count would not grow. The last one is 2049 two-byte characters, 4098 bytes.
  return {
      {"at the limit", std::string(kMaxNameBytes, 'n'), std::nullopt},
      {"one byte over", std::string(kMaxNameBytes + 1, 'n'),
       "The " + field + " is too long: 4097 bytes; the limit is 4 KiB (4096 bytes)."},
      {"at the limit once trimmed", "  " + std::string(kMaxNameBytes, 'm') + "  ", std::nullopt},
      {"two-byte name over by one character", repeat("é", kMaxNameBytes / 2 + 1),
       "The " + field + " is too long: 4098 bytes; the limit is 4 KiB (4096 bytes)."},
  };
}

class NameLimitsTest : public StoreTest {};

TEST_F(NameLimitsTest, TagNamesAreKeptUpToTheLimitAndRefusedBeyond) {
  for (const NameCase& c : name_cases("tag name")) {
    SCOPED_TRACE(c.name);
    const std::int64_t before = count("SELECT COUNT(*) FROM tags");
    Result<std::int64_t> made = store().get_or_create_tag(c.text);
    if (!c.refusal) {
      ok(std::move(made));
      // Exactly one more row shows that the name was new and not matched to an existing tag.
      EXPECT_EQ(count("SELECT COUNT(*) FROM tags"), before + 1);
      continue;
    }
    EXPECT_NE(error_of(made).find(*c.refusal), std::string::npos) << error_of(made);
    EXPECT_EQ(count("SELECT COUNT(*) FROM tags"), before);
  }
}

TEST_F(NameLimitsTest, CollectionNamesAreKeptUpToTheLimitOnCreateAndRename) {
  const std::int64_t kept = ok(store().create_collection("Kept"));
  for (const NameCase& c : name_cases("collection name")) {
    SCOPED_TRACE(c.name);
    const std::int64_t before = count("SELECT COUNT(*) FROM collections");
    Result<std::int64_t> made = store().create_collection(c.text);
    // Create and rename get the same text before either result is looked at. In the accepted cases
    // two collections then share a name, which is allowed: unlike tags, collections have no UNIQUE
    // constraint on it.
    Status renamed = store().rename_collection(kept, c.text);
    if (!c.refusal) {
      ok(std::move(made));
      ok(renamed);
      EXPECT_EQ(count("SELECT COUNT(*) FROM collections"), before + 1);
      // Restores the name, which the refused cases count on below.
      ok(store().rename_collection(kept, "Kept"));
      continue;
    }
    EXPECT_NE(error_of(made).find(*c.refusal), std::string::npos) << error_of(made);
    EXPECT_NE(error_of(renamed).find(*c.refusal), std::string::npos) << error_of(renamed);
    EXPECT_EQ(count("SELECT COUNT(*) FROM collections"), before);
    // The refused rename must have left the old name in place, and the refused create must not
    // have added a row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM collections WHERE name = 'Kept'"), 1);
  }
}

}  // namespace
}  // namespace corvella::store::testing
