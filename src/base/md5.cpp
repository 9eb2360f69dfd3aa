#include "base/md5.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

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
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0x0F];
  }
  return hex;
}

std::string Md5OfBuffer(std::string_view data) {
  Md5 md5;
  md5.Update(data.data(), data.size());
  return md5.FinalHex();
}

bool Md5OfFile(const std::string& path, std::string* hex, int64_t* size,
               const Md5PieceObserver& afterPiece) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  constexpr size_t kPiece = 1 << 20;
  // Not zero-filled: many small files in a row would otherwise pay for a whole piece each.
  auto buffer = std::make_unique_for_overwrite<char[]>(kPiece);
  Md5 md5;
  int64_t total = 0;
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(fd, buffer.get(), kPiece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    md5.Update(buffer.get(), static_cast<size_t>(n));
    total += n;
    if (afterPiece && !afterPiece(static_cast<size_t>(n))) {
      ok = false;
      break;
    }
  }
  ::close(fd);
  if (!ok) return false;
  *hex = md5.FinalHex();
  if (size) *size = total;
  return true;
}

bool FileHasMd5(const std::string& path, const std::string& md5) {
  std::string digest;
  return !md5.empty() && Md5OfFile(path, &digest, nullptr) && digest == md5;
}

}  // namespace vht
