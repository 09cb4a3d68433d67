/*
 * Parses minisign public keys and checks minisign signatures with libsodium. Both inputs are
 * Base64 of a whole text file, so decoding happens twice: first the file, then the payload lines
 * inside it. A payload is two algorithm letters, an eight-byte key id and the key or signature
 * bytes, and its exact size is checked before anything is read from it. verify_signature succeeds
 * only when the signature over the data and the one over the trusted comment both verify under the
 * same key.
 */
#include "updater/minisign.h"

#include <sodium.h>

#include <cstring>
#include <optional>
#include <vector>

namespace corvella::updater {

namespace {

constexpr std::size_t kAlgorithmBytes = 2;
constexpr std::size_t kKeyIdBytes = 8;
constexpr std::size_t kPublicKeyPayload = kAlgorithmBytes + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES;  // 42
constexpr std::size_t kSignaturePayload = kAlgorithmBytes + kKeyIdBytes + crypto_sign_BYTES;           // 74
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
// Longer inputs than any real key or signature file are refused before decoding.
constexpr std::size_t kMaxEncodedLength = 16 * 1024;

bool ensure_sodium() {
  // sodium_init answers 1 when the library is already set up, so only a negative value is a
  // failure.
  static const bool ready = sodium_init() >= 0;  // thread-safe once; idempotent in libsodium
  return ready;
}

// The characters in ignore are skipped, and nullptr allows none: the outer text may be wrapped
// over lines, a payload line may not.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text, const char* ignore) {
  if (text.size() > kMaxEncodedLength) return std::nullopt;
  // Room for each full group of four characters plus a started one: the 56 characters of a public
  // key payload get 45 bytes, of which 42 are used.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, the decoder stops at the first foreign character and still reports
  // success, so the comparison with the text's end is what refuses trailing rubbish.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), ignore, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// Trailing empty lines are dropped so that the line counts checked by the callers do not depend on
// a final newline: "a\r\nb\n" gives "a" and "b".
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

Result<PublicKey> parse_public_key(std::string_view encoded) {
  if (!ensure_sodium()) return Error{"libsodium could not be initialised"};
  auto file = base64_decode(encoded, " \r\n\t");
  if (!file) return Error{"the update key is not Base64"};
  const auto lines = lines_of(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
  if (lines.size() != 2 || !starts_with(lines[0], kUntrustedPrefix)) {
    return Error{"the update key is not a minisign public key file"};
  }
  auto payload = base64_decode(lines[1], nullptr);
  // The size test precedes the indexing, since an empty payload has no bytes to look at.
  if (!payload || payload->size() != kPublicKeyPayload || (*payload)[0] != 'E' || (*payload)[1] != 'd') {
    return Error{"the update key is not an Ed25519 minisign public key"};
  }
  PublicKey key;
  std::memcpy(key.key_id.data(), payload->data() + kAlgorithmBytes, kKeyIdBytes);
  std::memcpy(key.key.data(), payload->data() + kAlgorithmBytes + kKeyIdBytes, crypto_sign_PUBLICKEYBYTES);
  return key;
}

Result<std::string> verify_signature(std::span<const std::uint8_t> data, std::string_view signature, const PublicKey& key) {
  if (!ensure_sodium()) return Error{"libsodium could not be initialised"};
  auto file = base64_decode(signature, " \r\n\t");
  if (!file) return Error{"the signature is not Base64"};
  const auto lines = lines_of(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
  // The four lines are the untrusted comment, the signature payload, the trusted comment and the
  // global signature.
  if (lines.size() != 4 || !starts_with(lines[0], kUntrustedPrefix) || !starts_with(lines[2], kTrustedPrefix)) {
    return Error{"the signature is not a minisign signature file"};
  }
  auto payload = base64_decode(lines[1], nullptr);
  auto global = base64_decode(lines[3], nullptr);
  if (!payload || payload->size() != kSignaturePayload || !global || global->size() != crypto_sign_BYTES) {
    return Error{"the signature is malformed"};
  }
  // "ED" signs a BLAKE2b digest of the data, "Ed" the data itself; the letters differ only in
  // case.
  const bool prehashed = (*payload)[0] == 'E' && (*payload)[1] == 'D';
  const bool legacy = (*payload)[0] == 'E' && (*payload)[1] == 'd';
  if (!prehashed && !legacy) return Error{"the signature uses an unknown algorithm"};
  // The id only tells a wrong key from a bad download; the proof is the signature check below.
  if (std::memcmp(payload->data() + kAlgorithmBytes, key.key_id.data(), kKeyIdBytes) != 0) {
    return Error{"the signature was made with another key"};
  }
  const std::uint8_t* sig = payload->data() + kAlgorithmBytes + kKeyIdBytes;

  int checked = -1;
  if (prehashed) {
    // Has to be the full 64-byte digest without a key, as that is what the signer signed.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    checked = crypto_sign_verify_detached(sig, digest.data(), digest.size(), key.key.data());
  } else {
    checked = crypto_sign_verify_detached(sig, data.data(), data.size(), key.key.data());
  }
  if (checked != 0) return Error{"the signature does not match the download"};

  // The trusted comment is bound to the signature by the global signature.
  const std::string_view comment = std::string_view(lines[2]).substr(kTrustedPrefix.size());
  // The global signature covers the 64 raw signature bytes followed by the comment without its
  // prefix, so a 20-character comment makes 84 bytes to check.
  std::vector<std::uint8_t> signed_comment(sig, sig + crypto_sign_BYTES);
  signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(global->data(), signed_comment.data(), signed_comment.size(), key.key.data()) !=
      0) {
    return Error{"the signature's trusted comment does not verify"};
  }
  // Copied, because comment points into the local lines.
  return std::string(comment);
}

}  // namespace corvella::updater
