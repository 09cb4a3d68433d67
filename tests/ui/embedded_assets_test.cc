/*
 * Checks the pages and files embedded in the program. Three tests run once for each row of the
 * page list: the page has its type and title, the files it loads are embedded too, and its content
 * policy stands before its scripts. A new page therefore needs just a row in that list. A last
 * test covers the lookup itself, which takes exact paths and relies on sorted entries.
 */
#include "ui/embedded_assets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <regex>
#include <string>

namespace corvella::ui {
namespace {

std::string text_of(const Asset& asset) {
  // Copies by length, since the bytes need not end with a NUL.
  return {reinterpret_cast<const char*>(asset.bytes.data()), asset.bytes.size()};
}

struct PageCase {
  const char* name;
  const char* path;
  const char* title;
};

void PrintTo(const PageCase& page, std::ostream* out) { *out << page.path; }

class EmbeddedPage : public testing::TestWithParam<PageCase> {};

TEST_P(EmbeddedPage, IsServedAsHtmlWithItsTitle) {
  const Asset* page = find_asset(GetParam().path);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->mime_type, "text/html; charset=utf-8");
  EXPECT_NE(text_of(*page).find(std::string("<title>") + GetParam().title + "</title>"), std::string::npos);
}

// Without every script and style sheet it names, a page stays blank.
TEST_P(EmbeddedPage, EveryFileItLoadsIsEmbeddedWithAMatchingType) {
  const std::string html = text_of(*find_asset(GetParam().path));
  // Captures quoted values that begin with a slash, so src="/a.js" gives "/a.js"; relative names
  // and full https addresses are passed over.
  const std::regex reference(R"re((?:src|href)="(/[^"]+)")re");
  int scripts = 0;
  for (std::sregex_iterator it(html.begin(), html.end(), reference), end; it != end; ++it) {
    const std::string path = (*it)[1];
    SCOPED_TRACE(path);
    const Asset* asset = find_asset(path);
    ASSERT_NE(asset, nullptr);
    EXPECT_FALSE(asset->bytes.empty());
    if (path.ends_with(".js")) {
      ++scripts;
      EXPECT_EQ(asset->mime_type, "text/javascript; charset=utf-8");
    }
    if (path.ends_with(".css")) {
      EXPECT_EQ(asset->mime_type, "text/css; charset=utf-8");
    }
  }
  // Keeps the test from passing on a page where the pattern matched no script at all.
  EXPECT_GE(scripts, 1);
}

// The policy applies from where it appears: it must come before any script,
// and no script may be inline (the policy forbids inline script).
TEST_P(EmbeddedPage, CarriesTheContentSecurityPolicyBeforeAnyScript) {
  const std::string html = text_of(*find_asset(GetParam().path));
  const auto policy = html.find("http-equiv=\"Content-Security-Policy\"");
  ASSERT_NE(policy, std::string::npos);
  const std::regex directives(R"re(content="([^"]*)")re");
  std::smatch found;
  // Cut here so that the first content attribute found is the policy's and not that of an earlier
  // meta tag. In the page, content must therefore follow http-equiv.
  const std::string from_policy = html.substr(policy);
  ASSERT_TRUE(std::regex_search(from_policy, found, directives));
  const std::string text = found[1];
  // The semicolon after 'self' demands that it be the last source in its directive: script-src
  // 'self' 'unsafe-inline'; would not match.
  for (const char* directive : {"default-src 'self'", "script-src 'self';", "connect-src 'self';", "frame-src 'none'",
                                "object-src 'none'"}) {
    EXPECT_NE(text.find(directive), std::string::npos) << directive << " in " << text;
  }
  EXPECT_EQ(text.find("unsafe-eval"), std::string::npos);
  EXPECT_LT(policy, html.find("<script"));
  // Matches a script tag that has no src attribute before its closing bracket: <script> is caught,
  // <script type="module" src="/a.js"> is not.
  const std::regex inline_script(R"re(<script(?![^>]*\ssrc=)[^>]*>)re");
  EXPECT_FALSE(std::regex_search(html, inline_script)) << "an inline script";
}

// Tests are named by the short name because GoogleTest names cannot hold the slashes and dots of a
// path.
INSTANTIATE_TEST_SUITE_P(Pages, EmbeddedPage,
                         testing::Values(PageCase{"index", "/index.html", "Corvella"},
                                         PageCase{"settings", "/settings.html", "Settings - Corvella"},
                                         PageCase{"spotlight", "/spotlight.html", "Prompt Search"}),
                         [](const auto& page) { return std::string(page.param.name); });

TEST(EmbeddedAssets, LookupIsByExactPath) {
  // The lookup adds no slash, strips no query and does not fold case, so each of these near misses
  // answers null.
  for (const char* path : {"", "/", "index.html", "/index.html?label=main", "/INDEX.HTML", "/index.htm", "/zzz"}) {
    EXPECT_EQ(find_asset(path), nullptr) << path;
  }
  const auto assets = all_assets();
  ASSERT_FALSE(assets.empty());
  // Strictly increasing: the binary search needs the order, and a path may appear once.
  EXPECT_TRUE(std::ranges::is_sorted(assets, std::ranges::less_equal{}, &Asset::path));
  // Compares addresses: the lookup must answer the entry in the table itself, not another with
  // equal contents.
  for (const Asset& asset : assets) EXPECT_EQ(find_asset(asset.path), &asset) << asset.path;
}

}  // namespace
}  // namespace corvella::ui
