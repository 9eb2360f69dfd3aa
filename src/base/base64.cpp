/*
 * Encodes and decodes standard Base64 with OpenSSL's block functions. Text to decode is first held
 * to a strict form: whole groups of four and alphabet characters only.
 */
#include "base/base64.h"

#include <openssl/evp.h>

#include <algorithm>

namespace vht {
namespace {

bool IsBase64Character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Whole groups of four; '=' only as the last one or two characters.
bool IsStrictBase64(std::string_view text, size_t* padding) {
  // Empty text passes with no padding. At most two trailing '=' are counted, and every other
  // character must belong to the alphabet.
  if (text.size() % 4 != 0) return false;
  *padding = 0;
  while (*padding < 2 && *padding < text.size() && text[text.size() - 1 - *padding] == '=') ++*padding;
  return std::all_of(text.begin(), text.end() - static_cast<std::ptrdiff_t>(*padding), IsBase64Character);
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
  // Four characters for each started group of three bytes, plus one for the NUL that
  // EVP_EncodeBlock writes: 5 bytes need 8 + 1.
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                      reinterpret_cast<const unsigned char*>(bytes.data()),
                                      static_cast<int>(bytes.size()));
  text.resize(static_cast<size_t>(written));
  return text;
}

std::optional<std::string> Base64Decode(std::string_view text) {
  size_t padding = 0;
  if (!IsStrictBase64(text, &padding)) return std::nullopt;
  std::string bytes(text.size() / 4 * 3 + 1, '\0');
  const int decoded = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                      reinterpret_cast<const unsigned char*>(text.data()),
                                      static_cast<int>(text.size()));
  // A negative count means OpenSSL rejected the text. Otherwise the padding is subtracted: 8
  // characters with one '=' give 6 counted bytes, of which 5 are kept.
  if (decoded < 0) return std::nullopt;
  // EVP_DecodeBlock counts the padding's places as zero bytes.
  bytes.resize(static_cast<size_t>(decoded) - padding);
  return bytes;
}

}  // namespace vht
