// MD5 digests as 32 lowercase hexadecimal digits, the form every version map,
// patch list and resume record uses. Files are streamed, never loaded whole.
#pragma once

#include <cstdint>
#include <memory>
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
// False when the file cannot be opened or read; `size` may be null.
bool Md5OfFile(const std::string& path, std::string* hex, int64_t* size);

}  // namespace vht
