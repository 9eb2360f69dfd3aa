/*
 * Converts between UTF-8 and UTF-16 one code point at a time, turning every malformed sequence or
 * lone surrogate into U+FFFD, and truncates UTF-16 text for fixed-size buffers without leaving
 * half a surrogate pair.
 */
#include "base/text.h"

#include <algorithm>

namespace vht {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at `i`, advancing it; malformed input yields U+FFFD.
char32_t DecodeUtf8(std::string_view s, size_t& i) {
  unsigned char lead = s[i++];
  if (lead < 0x80) return lead;
  int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
  if (extra < 0 || lead > 0xF4) return kReplacement;
  // The lead byte keeps 5, 4 or 3 payload bits for 1, 2 or 3 continuation bytes, which is what
  // 0x3F >> extra masks.
  char32_t cp = lead & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    // A bad or missing continuation byte is not consumed, so it is decoded again as the next lead:
    // E2 41 gives U+FFFD, then 'A'.
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return kReplacement;
    cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  // Overlong forms are rejected: C0 80 decodes to 0, which is below kMin[1] = 0x80, and so becomes
  // U+FFFD.
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
  return cp;
}

void EncodeUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp = DecodeUtf8(utf8, i);
    if (cp >= 0x10000) {
      // Example: U+1F600 minus 0x10000 is 0xF600, which gives the pair D83D DE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    char16_t u = utf16[i];
    char32_t cp = u;
    if (IsHighSurrogate(u) && i + 1 < utf16.size() && IsLowSurrogate(utf16[i + 1])) {
      cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (utf16[++i] - 0xDC00);
    } else if (IsHighSurrogate(u) || IsLowSurrogate(u)) {
      cp = kReplacement;
    }
    EncodeUtf8(cp, out);
  }
  return out;
}

std::u16string TruncateUtf16(std::u16string_view text, size_t capacity) {
  // With capacity 3, 'a' followed by a pair keeps 2 units, then drops the trailing high surrogate,
  // leaving only 'a'.
  if (capacity == 0) return {};
  size_t keep = std::min(text.size(), capacity - 1);
  if (keep < text.size() && keep > 0 && IsHighSurrogate(text[keep - 1])) --keep;
  return std::u16string(text.substr(0, keep));
}

}  // namespace vht
