/*
 * Computes a SHA-384 digest with OpenSSL's one-shot EVP call and turns a failure into an Error
 * with a readable reason.
 */
#include "store/checksum.h"

#include <openssl/err.h>
#include <openssl/evp.h>

namespace corvella::store {

Result<Sha384> sha384(std::string_view text) {
  Sha384 digest{};
  unsigned int size = 0;
  // A size other than 48 bytes counts as a failure too.
  if (EVP_Digest(text.data(), text.size(), digest.data(), &size, EVP_sha384(), nullptr) != 1 || size != digest.size()) {
    char reason[256] = "unknown error";
    ERR_error_string_n(ERR_get_error(), reason, sizeof reason);
    return Error{std::string("cannot compute a SHA-384 digest: ") + reason};
  }
  return digest;
}

}  // namespace corvella::store
