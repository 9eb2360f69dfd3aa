// SHA-256, base64 and Ed25519 against their published vectors (FIPS 180-2, RFC 4648,
// RFC 8032), plus the properties the release signing relies on: a key pair signs and
// verifies, and any change of message, signature or key fails the check.
#include <gtest/gtest.h>

#include <string>

#include "base/base64.h"
#include "base/ed25519.h"
#include "base/sha256.h"
#include "support/temp_dir.h"

namespace vht {
namespace {

std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

TEST(SigningPrimitives, Sha256MatchesFips180Vectors) {
  EXPECT_EQ(Sha256OfBuffer("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Sha256OfBuffer(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  test::TempDir dir;
  const std::string file = dir.Write("million_a", std::string(1000000, 'a'));
  std::string hex;
  int64_t size = 0;
  ASSERT_TRUE(Sha256OfFile(file, &hex, &size));
  EXPECT_EQ(hex, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  EXPECT_EQ(size, 1000000);
  EXPECT_FALSE(Sha256OfFile(dir / "missing", &hex, &size));
}

TEST(SigningPrimitives, Base64MatchesRfc4648AndRefusesWhatIsNotStrict) {
  const std::pair<std::string, std::string> vectors[] = {{"", ""},         {"f", "Zg=="},     {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},  {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"}};
  for (const auto& [bytes, text] : vectors) {
    EXPECT_EQ(Base64Encode(bytes), text);
    EXPECT_EQ(Base64Decode(text), std::optional<std::string>(bytes)) << text;
  }
  for (const char* bad : {"Zg", "Zg=", "Z===", "Zm9v\n", " Zm9v", "Zm9v====", "Zm-v", "=Zm9", "Zg==Zg=="}) {
    EXPECT_EQ(Base64Decode(bad), std::nullopt) << bad;
  }
}

// RFC 8032, section 7.1, TEST 2 (one-byte message 0x72).
TEST(SigningPrimitives, Ed25519VerifiesTheRfc8032Vector) {
  const std::string publicKey = FromHex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
  const std::string signature = FromHex(
      "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
      "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00");
  EXPECT_TRUE(VerifyEd25519(publicKey, "\x72", signature));
  EXPECT_FALSE(VerifyEd25519(publicKey, "\x73", signature));
  std::string flipped = signature;
  flipped[10] ^= 1;
  EXPECT_FALSE(VerifyEd25519(publicKey, "\x72", flipped));
  EXPECT_FALSE(VerifyEd25519(publicKey.substr(1), "\x72", signature));
  EXPECT_FALSE(VerifyEd25519(publicKey, "\x72", signature.substr(1)));
}

TEST(SigningPrimitives, AGeneratedPairSignsAndOnlyItsPublicKeyVerifies) {
  Ed25519KeyPair pair, other;
  ASSERT_TRUE(GenerateEd25519Key(&pair));
  ASSERT_TRUE(GenerateEd25519Key(&other));
  EXPECT_EQ(pair.publicKey.size(), kEd25519PublicKeyBytes);
  EXPECT_NE(pair.privatePem.find("BEGIN PRIVATE KEY"), std::string::npos);
  std::string derived;
  ASSERT_TRUE(Ed25519PublicKeyOf(pair.privatePem, &derived));
  EXPECT_EQ(derived, pair.publicKey);
  std::string signature;
  ASSERT_TRUE(SignEd25519(pair.privatePem, "release body", &signature));
  EXPECT_EQ(signature.size(), kEd25519SignatureBytes);
  EXPECT_TRUE(VerifyEd25519(pair.publicKey, "release body", signature));
  EXPECT_FALSE(VerifyEd25519(other.publicKey, "release body", signature));
  EXPECT_FALSE(VerifyEd25519(pair.publicKey, "release bodY", signature));
  EXPECT_FALSE(SignEd25519("not a key", "release body", &signature));
  EXPECT_FALSE(Ed25519PublicKeyOf("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n", &derived));
}

}  // namespace
}  // namespace vht
