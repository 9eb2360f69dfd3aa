/*
 * Computes SHA-256 hex digests by handing OpenSSL's SHA-256 method to the shared hex digest
 * helpers.
 */
#include "base/sha256.h"

#include <openssl/evp.h>

#include "base/hex_digest.h"

namespace vht {

std::string Sha256OfBuffer(std::string_view data) { return HexDigestOfBuffer(EVP_sha256(), data); }

bool Sha256OfFile(const std::string& path, std::string* hex, int64_t* size) {
  return HexDigestOfFile(EVP_sha256(), path, hex, size);
}

}  // namespace vht
