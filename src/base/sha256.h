// SHA-256 digests as 64 lowercase hexadecimal digits: what signed release records name
// every file by. Files are streamed, never loaded whole. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vht {

std::string Sha256OfBuffer(std::string_view data);
// False when the file cannot be opened or read; `size` may be null.
bool Sha256OfFile(const std::string& path, std::string* hex, int64_t* size);

}  // namespace vht
