/*
 * Checks signature verification against real output of the minisign command line tool. SetUp()
 * makes two key pairs and a small archive; sign_file() signs the archive and returns its signature
 * file in Base64, and verify() feeds that, the data and a key to the code under test. Untouched
 * input must pass in both signature formats, and changing one input at a time must make it fail.
 */
#include <gtest/gtest.h>

#include "tests/updater/test_support.h"
#include "updater/minisign.h"

namespace corvella::updater {
namespace {

using namespace testing;
namespace fs = std::filesystem;

class MinisignTest : public ::testing::Test {
 protected:
  void SetUp() override {
    key_ = make_key_pair(dir_.path(), "release");
    other_ = make_key_pair(dir_.path(), "other");
    archive_ = dir_.path() / "corvella.tar.gz";
    write_file(archive_, "release archive bytes \x01\x02\x03");
  }

  Status verify(const std::string& signature, const std::string& data, const std::string& public_key) {
    auto key = parse_public_key(public_key);
    if (!key) return key.error();
    auto verified = verify_signature(bytes_of(data), signature, *key);
    if (!verified) return verified.error();
    return {};
  }

  TempDir dir_;
  KeyPair key_;
  KeyPair other_;
  fs::path archive_;
};

TEST_F(MinisignTest, PublicKeyIsThe152CharacterText) {
  // 152 Base64 characters stand for 112 to 114 bytes: the whole public key file is encoded,
  // comment line included.
  EXPECT_EQ(key_.public_base64.size(), 152u);
  EXPECT_TRUE(parse_public_key(key_.public_base64).ok());
  // The third value is valid Base64 of the wrong content. The fourth has 25 full groups, so it
  // still decodes but ends too early.
  for (const std::string& bad : {std::string(""), std::string("not base64!"), base64_file(archive_),
                                key_.public_base64.substr(0, 100)}) {
    EXPECT_FALSE(parse_public_key(bad).ok()) << bad;
  }
}

TEST_F(MinisignTest, GoodSignaturesVerifyInBothAlgorithms) {
  const std::string data = read_file(archive_);
  EXPECT_TRUE(verify(sign_file(key_, archive_), data, key_.public_base64).ok());
  const auto legacy = verify(sign_file(key_, archive_, /*legacy=*/true), data, key_.public_base64);
  EXPECT_TRUE(legacy.ok()) << legacy.error().message;
}

TEST_F(MinisignTest, EveryTamperingFails) {
  const std::string data = read_file(archive_);
  const std::string good = sign_file(key_, archive_);
  const fs::path sig_file = archive_.string() + ".minisig";
  // Read before the cases are built: signing with other_ below writes to this same path and
  // replaces the file.
  const std::string sig_text = read_file(sig_file);

  auto encoded = [&](const std::string& text) {
    write_file(dir_.path() / "edited.minisig", text);
    return base64_file(dir_.path() / "edited.minisig");
  };
  std::string flipped = data;
  flipped[3] ^= 0x01;
  const auto trusted_at = sig_text.find("trusted comment: ");
  std::string other_comment = sig_text;
  // Eight letters replace eight, so the file keeps its length and layout and only the signed
  // comment text differs.
  other_comment.replace(sig_text.find("corvella test release"), 8, "attacker");

  struct Case {
    const char* name;
    std::string signature;
    std::string data;
    std::string key;
  };
  const std::vector<Case> cases = {
      {"another key", good, data, other_.public_base64},
      {"signed by another key", sign_file(other_, archive_), data, key_.public_base64},
      {"one flipped byte", good, flipped, key_.public_base64},
      {"truncated download", good, data.substr(0, data.size() - 1), key_.public_base64},
      {"truncated signature", good.substr(0, good.size() / 2), data, key_.public_base64},
      {"signature file cut short", encoded(sig_text.substr(0, trusted_at)), data, key_.public_base64},
      {"wrong trusted comment", encoded(other_comment), data, key_.public_base64},
      {"empty signature", "", data, key_.public_base64},
      {"not base64", "%%%%", data, key_.public_base64},
  };
  // If the marker were not found, substr(0, npos) would return the whole file and the cut-short
  // case would hold a good signature.
  ASSERT_NE(trusted_at, std::string::npos);
  for (const auto& c : cases) {
    EXPECT_FALSE(verify(c.signature, c.data, c.key).ok()) << c.name;
  }
}

}  // namespace
}  // namespace corvella::updater
