// Ed25519 keys and signatures through OpenSSL: what release records are signed with.
// A private key travels as PKCS#8 PEM text, a public key as its 32 raw bytes, a
// signature as its 64 raw bytes. Any thread; no state.
#pragma once

#include <string>
#include <string_view>

namespace vht {

inline constexpr size_t kEd25519PublicKeyBytes = 32;
inline constexpr size_t kEd25519SignatureBytes = 64;

struct Ed25519KeyPair {
  std::string privatePem;
  std::string publicKey;  // 32 raw bytes
};

// False when the system's random source or OpenSSL fails.
bool GenerateEd25519Key(Ed25519KeyPair* pair);
// The public key of a private key's PEM text; false when the text is no Ed25519 key.
bool Ed25519PublicKeyOf(std::string_view privatePem, std::string* publicKey);
// False when `privatePem` is no Ed25519 key.
bool SignEd25519(std::string_view privatePem, std::string_view message, std::string* signature);
// Whether `signature` is the signature of `message` by `publicKey`; false for a key or
// signature of the wrong length.
bool VerifyEd25519(std::string_view publicKey, std::string_view message, std::string_view signature);

}  // namespace vht
