/*
 * Wraps OpenSSL's EVP interface for Ed25519 key generation, public-key extraction, signing and
 * verification. Each OpenSSL object sits in a unique_ptr with its matching free function, so every
 * early return releases what was allocated. A private key is parsed from PEM text on every call
 * and rejected unless its type is Ed25519.
 */
#include "base/ed25519.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace vht {
namespace {

struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextDeleter {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct BioDeleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, ContextDeleter>;
using Bio = std::unique_ptr<BIO, BioDeleter>;

// Reinterprets the view's chars as the unsigned bytes OpenSSL takes, without copying.
const unsigned char* Bytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

Key ReadPrivateKey(std::string_view pem) {
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return nullptr;
  Key key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  // A key that parses but belongs to another algorithm is turned away here, so the callers never
  // sign with it.
  if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) return nullptr;
  return key;
}

bool RawPublicKey(EVP_PKEY* key, std::string* publicKey) {
  size_t length = kEd25519PublicKeyBytes;
  // The string is sized before OpenSSL writes into it; `length` comes back as the count written,
  // and any count other than 32 is a failure.
  publicKey->assign(kEd25519PublicKeyBytes, '\0');
  return EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(publicKey->data()), &length) == 1 &&
         length == kEd25519PublicKeyBytes;
}

}  // namespace

bool GenerateEd25519Key(Ed25519KeyPair* pair) {
  Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  // On any false return `pair` may already be partly filled.
  if (!key || !RawPublicKey(key.get(), &pair->publicKey)) return false;
  Bio bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    return false;
  }
  char* data = nullptr;
  // The returned pointer is into the BIO's own buffer, so the text is copied out before `bio` is
  // freed on return.
  const long length = BIO_get_mem_data(bio.get(), &data);
  pair->privatePem.assign(data, static_cast<size_t>(length));
  return true;
}

bool Ed25519PublicKeyOf(std::string_view privatePem, std::string* publicKey) {
  Key key = ReadPrivateKey(privatePem);
  return key && RawPublicKey(key.get(), publicKey);
}

bool SignEd25519(std::string_view privatePem, std::string_view message, std::string* signature) {
  Key key = ReadPrivateKey(privatePem);
  DigestContext ctx(EVP_MD_CTX_new());
  // No digest is named: Ed25519 takes the whole message in the single EVP_DigestSign call below.
  if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  size_t length = kEd25519SignatureBytes;
  signature->assign(kEd25519SignatureBytes, '\0');
  return EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature->data()), &length, Bytes(message),
                        message.size()) == 1 &&
         length == kEd25519SignatureBytes;
}

bool VerifyEd25519(std::string_view publicKey, std::string_view message, std::string_view signature) {
  // Wrong lengths are refused before OpenSSL sees them.
  if (publicKey.size() != kEd25519PublicKeyBytes || signature.size() != kEd25519SignatureBytes) return false;
  Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, Bytes(publicKey), publicKey.size()));
  DigestContext ctx(EVP_MD_CTX_new());
  if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), Bytes(signature), signature.size(), Bytes(message), message.size()) == 1;
}

}  // namespace vht
