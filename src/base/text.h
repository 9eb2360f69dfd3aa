// UTF-8 / UTF-16 conversion and small text helpers shared by every layer. Invalid
// input never fails: malformed sequences become U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace vht {

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);
// Copies at most `capacity - 1` UTF-16 units (the rest of a buffer is its terminator),
// never splitting a surrogate pair.
std::u16string TruncateUtf16(std::u16string_view text, size_t capacity);

}  // namespace vht
