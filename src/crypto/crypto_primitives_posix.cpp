/*
 * Runs AES-128, MD5, memory wiping and Base64 on OpenSSL. Both AES entry points share one helper
 * that builds a cipher context for a single call and frees it on return. An MD5 object instead
 * keeps its context and a success flag between calls, so a failed step makes the steps after it
 * fail too.
 */
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "crypto/crypto_primitives.h"

namespace vq::crypto {

namespace {

using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

bool Crypt(const EVP_CIPHER* cipher, const unsigned char* key, const unsigned char* iv,
           const unsigned char* in, std::size_t n, unsigned char* out, bool encrypt) {
  CtxPtr ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int len = 0;
  // Padding is switched off before the update, so whole blocks give exactly n bytes out. With n =
  // 20 only 16 would come out, len would differ from n and the result would be false.
  return ctx && EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key, iv, encrypt ? 1 : 0) == 1 &&
         EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1 &&
         EVP_CipherUpdate(ctx.get(), out, &len, in, static_cast<int>(n)) == 1 &&
         static_cast<std::size_t>(len) == n;
}

}  // namespace

bool Aes128Cbc(const unsigned char* key, const unsigned char* iv, const unsigned char* in, std::size_t n,
               unsigned char* out, bool encrypt) {
  return Crypt(EVP_aes_128_cbc(), key, iv, in, n, out, encrypt);
}

bool Aes128Block(const unsigned char* key, const unsigned char* in, unsigned char* out) {
  return Crypt(EVP_aes_128_ecb(), key, nullptr, in, kAesBlock, out, true);
}

struct Md5::State {
  // ctx must stay declared before ok: members are initialised in that order and ok is computed
  // from ctx.
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx{EVP_MD_CTX_new(), EVP_MD_CTX_free};
  bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) == 1;
};

Md5::Md5() : state_(std::make_unique<State>()) {}
Md5::~Md5() = default;

bool Md5::Update(const void* bytes, std::size_t n) {
  state_->ok = state_->ok && EVP_DigestUpdate(state_->ctx.get(), bytes, n) == 1;
  return state_->ok;
}

bool Md5::Finish(unsigned char* out) {
  unsigned int n = 0;
  state_->ok = state_->ok && EVP_DigestFinal_ex(state_->ctx.get(), out, &n) == 1 && n == kMd5Size;
  return state_->ok;
}

void Wipe(void* bytes, std::size_t n) { OPENSSL_cleanse(bytes, n); }

std::string Base64Encode(const unsigned char* bytes, std::size_t n) {
  // EVP_EncodeBlock also writes a terminating NUL, hence one byte more than the text: 5 bytes need
  // 8 characters, so 9 are allocated and the resize cuts back to 8.
  std::string out(4 * ((n + 2) / 3) + 1, '\0');
  const int written =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes, static_cast<int>(n));
  out.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
  return out;
}

int Base64DecodeBlock(unsigned char* out, const char* in, std::size_t n) {
  return EVP_DecodeBlock(out, reinterpret_cast<const unsigned char*>(in), static_cast<int>(n));
}

}  // namespace vq::crypto
