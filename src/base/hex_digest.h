// Hex digests through OpenSSL's message digests: the one streaming file reader that
// md5.h and sha256.h share. Files are read in pieces of a fixed size, never loaded
// whole. Any thread may call it; it keeps no state.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

typedef struct evp_md_st EVP_MD;

namespace vht {

// Lowercase hex of raw digest bytes.
std::string HexOfBytes(const unsigned char* bytes, size_t size);
std::string HexDigestOfBuffer(const EVP_MD* kind, std::string_view data);
// Called after each piece of a file with the piece's length; false abandons the file.
using DigestPieceObserver = std::function<bool(size_t)>;
// False when the file cannot be opened or read, or `afterPiece` abandoned it; `size`
// may be null.
bool HexDigestOfFile(const EVP_MD* kind, const std::string& path, std::string* hex, int64_t* size,
                     const DigestPieceObserver& afterPiece = {});
// The same, reading through the caller's `piece` instead of a buffer of its own, for
// threads that hash file after file.
bool HexDigestOfFileWith(const EVP_MD* kind, const std::string& path, std::span<char> piece,
                         std::string* hex, int64_t* size,
                         const DigestPieceObserver& afterPiece = {});

}  // namespace vht
