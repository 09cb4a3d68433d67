/*
 * Table-driven checks on version parsing and ordering, and on how a JSON release manifest yields
 * the download for one platform. The version tests pass strings through parse_version and hand the
 * results to compare, in both directions. The manifest tests give parse_manifest a JSON text and a
 * platform key, and expect either a failure or a release with the chosen url, the version text as
 * written and its parsed form.
 */
#include <gtest/gtest.h>

#include "updater/manifest.h"
#include "updater/version.h"

namespace corvella::updater {
namespace {

TEST(VersionTest, OrdersBySemanticVersionRules) {
  struct Case {
    const char* a;
    const char* b;
    int expected;  // sign of a <=> b
  };
  // Rows where text order would mislead matter most: 0.10.0 beats 0.9.0, and beta.2 comes before
  // beta.11, because numbers compare as numbers. A leading v, in either case and even doubled, and
  // the build part after + leave the order alone. The last row differs only at the top of the
  // unsigned 64-bit range, so parsing through a signed or floating type would fail it.
  const Case cases[] = {
      {"0.3.0", "0.3.0", 0},
      {"v0.3.0", "0.3.0", 0},
      {"vv1.0.0", "V1.0.0", 0},
      {"0.3.1", "0.3.0", 1},
      {"0.4.0", "0.3.9", 1},
      {"1.0.0", "0.99.99", 1},
      {"0.10.0", "0.9.0", 1},
      {"1.0.0-alpha", "1.0.0", -1},
      {"1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
      {"1.0.0-alpha.beta", "1.0.0-beta", -1},
      {"1.0.0-beta", "1.0.0-beta.2", -1},
      {"1.0.0-beta.2", "1.0.0-beta.11", -1},
      {"1.0.0-beta.11", "1.0.0-rc.1", -1},
      {"1.0.0-rc.1", "1.0.0", -1},
      {"0.4.0-rc.1", "0.3.0", 1},
      {"1.0.0+build.5", "1.0.0+other", 0},
      {"18446744073709551615.0.0", "18446744073709551614.0.0", 1},
  };
  for (const auto& c : cases) {
    auto a = parse_version(c.a);
    auto b = parse_version(c.b);
    ASSERT_TRUE(a.ok()) << c.a;
    ASSERT_TRUE(b.ok()) << c.b;
    const auto order = compare(*a, *b);
    const int sign = order < 0 ? -1 : order > 0 ? 1 : 0;
    EXPECT_EQ(sign, c.expected) << c.a << " vs " << c.b;
    // Swapping the arguments must flip the sign, which catches a compare that is right in one
    // direction only; a tie stays 0.
    const auto reverse = compare(*b, *a);
    EXPECT_EQ(reverse < 0 ? -1 : reverse > 0 ? 1 : 0, -c.expected) << c.b << " vs " << c.a;
  }
}

TEST(VersionTest, RefusesWhatIsNotASemanticVersion) {
  // 18446744073709551616 is one past the largest unsigned 64-bit value and must be refused, not
  // wrapped to 0. A leading zero is refused both in the core (01.0.0) and in the pre-release part
  // (1.0.0-01).
  for (const char* text : {"", "v", "1", "1.0", "1.0.0.0", "01.0.0", "1.0.0-", "1.0.0-01", "1.0.0-a..b", "1.x.0",
                           "1.0.0+", "-1.0.0", " 1.0.0", "18446744073709551616.0.0", "1.0.0-é"}) {
    EXPECT_FALSE(parse_version(text).ok()) << "'" << text << "'";
  }
}

TEST(ManifestTest, PicksTheEntryForThePlatform) {
  struct Case {
    const char* name;
    const char* json;
    const char* key;
    const char* url;  // nullptr: a failure
  };
  // The key is passed without the -app suffix, yet an entry under the key plus -app wins over the
  // plain one, unless it lacks a signature. With no platforms object, url and signature come from
  // the top level.
  const Case cases[] = {
      {"app entry first",
       R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https://a/plain","signature":"s"},
           "linux-x86_64-app":{"url":"https://a/app","signature":"s"}}})",
       "linux-x86_64", "https://a/app"},
      {"plain key when no app entry",
       R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https://a/plain","signature":"s"}}})",
       "linux-x86_64", "https://a/plain"},
      {"app entry without signature is skipped",
       R"({"version":"1.0.0","platforms":{"darwin-aarch64-app":{"url":"https://a/app"},
           "darwin-aarch64":{"url":"https://a/plain","signature":"s"}}})",
       "darwin-aarch64", "https://a/plain"},
      {"other platforms only", R"({"version":"1.0.0","platforms":{"darwin-aarch64":{"url":"u","signature":"s"}}})",
       "linux-x86_64", nullptr},
      {"entry without url", R"({"version":"1.0.0","platforms":{"linux-x86_64":{"signature":"s"}}})", "linux-x86_64",
       nullptr},
      {"top-level url and signature", R"({"version":"v2.0.0","url":"https://a/top","signature":"s"})", "linux-x86_64",
       "https://a/top"},
      {"top level without signature", R"({"version":"2.0.0","url":"https://a/top"})", "linux-x86_64", nullptr},
      {"no version", R"({"url":"https://a/top","signature":"s"})", "linux-x86_64", nullptr},
      {"version not semantic", R"({"version":"latest","url":"u","signature":"s"})", "linux-x86_64", nullptr},
      {"version not text", R"({"version":2,"url":"u","signature":"s"})", "linux-x86_64", nullptr},
      {"bad JSON", R"({"version":"1.0.0",)", "linux-x86_64", nullptr},
      {"not an object", R"(["1.0.0"])", "linux-x86_64", nullptr},
      {"signature not text", R"({"version":"1.0.0","url":"u","signature":5})", "linux-x86_64", nullptr},
  };
  for (const auto& c : cases) {
    auto release = parse_manifest(c.json, c.key);
    if (!c.url) {
      EXPECT_FALSE(release.ok()) << c.name;
      continue;
    }
    ASSERT_TRUE(release.ok()) << c.name << ": " << release.error().message;
    EXPECT_EQ(release->url, c.url) << c.name;
  }
}

TEST(ManifestTest, CarriesVersionNotesAndDate) {
  auto release = parse_manifest(
      R"({"version":"v0.4.0","notes":"Faster search","pub_date":"2026-12-01T10:00:00Z","url":"https://a/x","signature":"c2ln"})",
      "linux-x86_64");
  ASSERT_TRUE(release.ok());
  EXPECT_EQ(release->version, "v0.4.0");
  // The v stays in the version text, while the parsed form reads past it to 0.4.0.
  EXPECT_EQ(release->parsed.minor, 4u);
  EXPECT_EQ(release->notes, "Faster search");
  EXPECT_EQ(release->pub_date, "2026-12-01T10:00:00Z");
  EXPECT_EQ(release->signature, "c2ln");
  auto bare = parse_manifest(R"({"version":"0.4.0","url":"https://a/x","signature":"s"})", "linux-x86_64");
  ASSERT_TRUE(bare.ok());
  // A manifest may leave the notes out; that gives an empty optional, not an empty string.
  EXPECT_FALSE(bare->notes.has_value());
}

}  // namespace
}  // namespace corvella::updater
