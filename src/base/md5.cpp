/*
 * Computes MD5 through OpenSSL's EVP interface. Md5 keeps its context behind State, so the header
 * needs no OpenSSL types. The one-shot and file functions hand EVP_md5 to the shared hex-digest
 * helpers.
 */
#include "base/md5.h"

#include <openssl/evp.h>

#include <memory>

#include "base/hex_digest.h"

namespace vht {

struct Md5::State {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~State() { EVP_MD_CTX_free(ctx); }
};

Md5::Md5() : state_(std::make_unique<State>()) {
  EVP_DigestInit_ex(state_->ctx, EVP_md5(), nullptr);
}

Md5::~Md5() = default;

void Md5::Update(const void* data, size_t size) { EVP_DigestUpdate(state_->ctx, data, size); }

std::string Md5::FinalHex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(state_->ctx, digest, &length);
  return HexOfBytes(digest, length);
}

std::string Md5OfBuffer(std::string_view data) { return HexDigestOfBuffer(EVP_md5(), data); }

bool Md5OfFile(const std::string& path, std::string* hex, int64_t* size,
               const Md5PieceObserver& afterPiece) {
  return HexDigestOfFile(EVP_md5(), path, hex, size, afterPiece);
}

bool Md5OfFileWith(const std::string& path, std::span<char> piece, std::string* hex,
                   int64_t* size) {
  return HexDigestOfFileWith(EVP_md5(), path, piece, hex, size);
}

bool FileHasMd5(const std::string& path, const std::string& md5) {
  std::string digest;
  // An empty `md5` is refused before the file is opened. The digest is compared as a string, so
  // `md5` must be in the same lowercase form.
  return !md5.empty() && Md5OfFile(path, &digest, nullptr) && digest == md5;
}

}  // namespace vht
