/*
 * Computes lowercase hex digests with whatever OpenSSL digest kind the caller passes. A buffer
 * goes in one update. A file is read piece by piece through a 1 MiB buffer of its own or one the
 * caller lends. Each piece is hashed and counted, then shown to an optional observer that can stop
 * the read.
 */
#include "base/hex_digest.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace vht {
namespace {

// Owns one EVP context for a single digest and frees it on every return path.
struct DigestContext {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~DigestContext() { EVP_MD_CTX_free(ctx); }
};

std::string FinalHex(EVP_MD_CTX* ctx) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx, digest, &length);
  return HexOfBytes(digest, length);
}

}  // namespace

std::string HexOfBytes(const unsigned char* bytes, size_t size) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    // High nibble first: byte 0xA7 gives "a" then "7".
    hex += kHex[bytes[i] >> 4];
    hex += kHex[bytes[i] & 0x0F];
  }
  return hex;
}

std::string HexDigestOfBuffer(const EVP_MD* kind, std::string_view data) {
  DigestContext digest;
  EVP_DigestInit_ex(digest.ctx, kind, nullptr);
  EVP_DigestUpdate(digest.ctx, data.data(), data.size());
  return FinalHex(digest.ctx);
}

bool HexDigestOfFile(const EVP_MD* kind, const std::string& path, std::string* hex, int64_t* size,
                     const DigestPieceObserver& afterPiece) {
  constexpr size_t kPiece = 1 << 20;
  // Not zero-filled: many small files in a row would otherwise pay for a whole piece each.
  auto buffer = std::make_unique_for_overwrite<char[]>(kPiece);
  return HexDigestOfFileWith(kind, path, {buffer.get(), kPiece}, hex, size, afterPiece);
}

bool HexDigestOfFileWith(const EVP_MD* kind, const std::string& path, std::span<char> piece,
                         std::string* hex, int64_t* size, const DigestPieceObserver& afterPiece) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  DigestContext digest;
  EVP_DigestInit_ex(digest.ctx, kind, nullptr);
  int64_t total = 0;
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(fd, piece.data(), piece.size());
    // An interrupted read is retried; any other error ends the loop with ok false, and end of file
    // (n == 0) ends it with ok true.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    EVP_DigestUpdate(digest.ctx, piece.data(), static_cast<size_t>(n));
    total += n;
    // Returning false fails the whole call after the piece was already hashed; `hex` and `size`
    // are then left untouched.
    if (afterPiece && !afterPiece(static_cast<size_t>(n))) {
      ok = false;
      break;
    }
  }
  ::close(fd);
  if (!ok) return false;
  *hex = FinalHex(digest.ctx);
  if (size) *size = total;
  return true;
}

}  // namespace vht
