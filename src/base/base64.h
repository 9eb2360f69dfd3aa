// Standard base64 (RFC 4648, with padding), as public keys and signatures are written
// in text files. Decoding is strict: no whitespace, no missing or misplaced padding.
// Any thread; no state.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vht {

std::string Base64Encode(std::string_view bytes);
// The bytes, or nothing when `text` is not strict base64.
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace vht
