/*
 * Checks the rule that ties a signed archive to the release a manifest offers. The table test
 * passes a signed comment, a manifest release and the running version to check_release_binding()
 * and expects either acceptance or an error containing a given text. The second test covers the
 * helpers for the two things being compared, the comment's wording and the file name taken from an
 * address.
 */
#include "updater/release_binding.h"

#include <gtest/gtest.h>

namespace corvella::updater {
namespace {

// Keeps the version text as given next to its parsed form, so "v0.4.0" stays visible in `version`.
// value() expects text that parses, so use this for well-formed versions only.
Release release(const std::string& version, const std::string& url) {
  Release r;
  r.version = version;
  r.parsed = parse_version(version).value();
  r.url = url;
  return r;
}

TEST(ReleaseBindingTest, TheSignedCommentMustNameTheManifestsReleaseAndBeNewer) {
  const Version current = parse_version("0.3.0").value();
  const std::string url = "https://example.org/releases/Corvella-0.4.0-linux-x86_64.tar.gz";
  struct Case {
    const char* name;
    std::string comment;
    Release manifest;
    std::string error_part;  // empty: accepted
  };
  // Apart from the two "not newer" rows, the manifest offers 0.4.0 against a running 0.3.0, so a
  // refusal there must come from the comment. In those two rows comment and manifest agree, and
  // only the comparison with 0.3.0 is left to refuse them.
  const std::vector<Case> cases = {
      {"as sign-release writes it", "Corvella 0.4.0 Corvella-0.4.0-linux-x86_64.tar.gz", release("0.4.0", url), ""},
      {"v prefix in the manifest", "Corvella 0.4.0 Corvella-0.4.0-linux-x86_64.tar.gz", release("v0.4.0", url), ""},
      {"query in the address", "Corvella 0.4.0 Corvella-0.4.0-linux-x86_64.tar.gz", release("0.4.0", url + "?x=1"),
       ""},
      {"old release under a higher manifest version", "Corvella 0.2.0 Corvella-0.2.0-linux-x86_64.tar.gz",
       release("0.4.0", url), "signed as version 0.2.0, not the manifest's 0.4.0"},
      {"old release renamed", "Corvella 0.2.0 Corvella-0.4.0-linux-x86_64.tar.gz", release("0.4.0", url),
       "signed as version 0.2.0"},
      {"pre-release passed off as the release", "Corvella 0.4.0-rc.1 Corvella-0.4.0-linux-x86_64.tar.gz",
       release("0.4.0", url), "signed as version 0.4.0-rc.1"},
      {"another platform's archive", "Corvella 0.4.0 Corvella-0.4.0-linux-aarch64.tar.gz", release("0.4.0", url),
       "signed as Corvella-0.4.0-linux-aarch64.tar.gz, not Corvella-0.4.0-linux-x86_64.tar.gz"},
      {"the running version", "Corvella 0.3.0 Corvella-0.3.0.tar.gz",
       release("0.3.0", "https://example.org/Corvella-0.3.0.tar.gz"), "not newer"},
      {"an older version, named consistently", "Corvella 0.2.9 Corvella-0.2.9.tar.gz",
       release("0.2.9", "https://example.org/Corvella-0.2.9.tar.gz"), "not newer"},
      {"minisign's default comment", "timestamp:1700000000\tfile:Corvella-0.4.0-linux-x86_64.tar.gz",
       release("0.4.0", url), "does not name this release"},
      {"no file name", "Corvella 0.4.0", release("0.4.0", url), "does not name this release"},
      {"not a version", "Corvella latest Corvella-0.4.0-linux-x86_64.tar.gz", release("0.4.0", url),
       "does not name this release"},
      {"another product", "Other 0.4.0 Corvella-0.4.0-linux-x86_64.tar.gz", release("0.4.0", url),
       "does not name this release"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Status checked = check_release_binding(c.comment, c.manifest, current);
    if (c.error_part.empty()) {
      EXPECT_TRUE(checked.ok()) << checked.error().message;
    } else {
      // Leaves the whole test, not just this case, because error() below needs a failed result.
      ASSERT_FALSE(checked.ok());
      EXPECT_NE(checked.error().message.find(c.error_part), std::string::npos) << checked.error().message;
    }
  }
}

TEST(ReleaseBindingTest, CommentAndFileNameAsTheSigningScriptMakesThem) {
  EXPECT_EQ(release_comment("0.4.0", "Corvella-0.4.0-linux-x86_64.tar.gz"),
            "Corvella 0.4.0 Corvella-0.4.0-linux-x86_64.tar.gz");
  // The query and fragment are cut off and the last path part is kept: "/a/b/C-1.tar.gz?sig=1#x"
  // gives "C-1.tar.gz".
  EXPECT_EQ(archive_file_name("https://h/a/b/C-1.tar.gz?sig=1#x"), "C-1.tar.gz");
  EXPECT_EQ(archive_file_name("https://h/C-1.tar.gz"), "C-1.tar.gz");
}

}  // namespace
}  // namespace corvella::updater
