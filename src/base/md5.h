// MD5 digests as 32 lowercase hexadecimal digits, the form every version map,
// patch list and resume record uses. Files are streamed, never loaded whole.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace vht {

// Incremental digest for data that arrives in pieces.
class Md5 {
 public:
  Md5();
  ~Md5();
  Md5(const Md5&) = delete;
  Md5& operator=(const Md5&) = delete;

  void Update(const void* data, size_t size);
  // The digest of everything so far; the object is spent afterwards.
  std::string FinalHex();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

std::string Md5OfBuffer(std::string_view data);
// Called after each piece of a file with the piece's length; false abandons the file.
using Md5PieceObserver = std::function<bool(size_t)>;
// False when the file cannot be opened or read, or `afterPiece` abandoned it; `size`
// may be null. The file is read in pieces of a fixed size, so memory stays bounded.
bool Md5OfFile(const std::string& path, std::string* hex, int64_t* size,
               const Md5PieceObserver& afterPiece = {});
// The same, reading through the caller's `piece`, so that a thread hashing file after
// file reuses one buffer.
bool Md5OfFileWith(const std::string& path, std::span<char> piece, std::string* hex,
                   int64_t* size);
// Whether the file reads whole and its digest is `md5` (never for an empty `md5`).
bool FileHasMd5(const std::string& path, const std::string& md5);

}  // namespace vht
