// minisign signatures (Ed25519, legacy "Ed" and pre-hashed "ED") checked with
// libsodium. Both the key and the signature arrive as Base64 of the whole
// minisign file: an untrusted comment line, then the Base64 payload line(s).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"

namespace corvella::updater {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// `encoded`: Base64 of a minisign public key file (152 characters for the usual file).
[[nodiscard]] Result<PublicKey> parse_public_key(std::string_view encoded);

// Checks `data` against `signature` (Base64 of a .minisig file): the key id, the
// signature over the data (or its BLAKE2b-512 hash for "ED") and the global
// signature over the signature and its trusted comment. Answers that comment,
// which only the key's holder can have written.
[[nodiscard]] Result<std::string> verify_signature(std::span<const std::uint8_t> data, std::string_view signature,
                                      const PublicKey& key);

}  // namespace corvella::updater
