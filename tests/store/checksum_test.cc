/*
 * Checks sha384() against published digests, one of them for empty input, by writing each result
 * as lowercase hex and comparing the text.
 */
#include "store/checksum.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace corvella::store {
namespace {

std::string hex(const Sha384& digest) {
  std::string text;
  for (const std::uint8_t byte : digest) {
    // Two digits and the terminating NUL that snprintf writes.
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", byte);
    text += pair;
  }
  return text;
}

TEST(Sha384, KnownDigests) {
  // FIPS 180-2 test vectors.
  struct Case {
    std::string text;
    const char* digest;
  };
  const Case cases[] = {
      {"abc", "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
      {"", "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898b95b"},
  };
  for (const Case& c : cases) {
    Result<Sha384> digest = sha384(c.text);
    // Stops here on failure, since the next line dereferences the result.
    ASSERT_TRUE(digest);
    EXPECT_EQ(hex(*digest), c.digest);
  }
}

}  // namespace
}  // namespace corvella::store
