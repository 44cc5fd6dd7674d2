#include "crypto/field_cipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "common/code_page.h"
#include "common/text.h"

namespace vq {

namespace {

using Bytes = std::vector<unsigned char>;
using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

constexpr std::size_t kBlock = 16;

// Pads by characters, then converts; in a one-byte code page that is bytes.
Bytes AnsiPadded(std::string_view utf8, std::size_t n, int codePage) {
  const std::string ansi = ToAnsi(utf8, codePage);
  const std::size_t chars = CharCount(utf8);
  std::size_t padded = (chars != 0 && chars % n == 0) ? chars : (chars / n + 1) * n;
  Bytes out(ansi.begin(), ansi.end());
  out.resize(ansi.size() + (padded - chars), 0);
  return out;
}

std::array<unsigned char, kBlock> KeyBytes(std::string_view keyText, int codePage) {
  Bytes padded = AnsiPadded(keyText, 32, codePage);
  std::array<unsigned char, kBlock> key{};
  std::copy_n(padded.begin(), std::min(padded.size(), kBlock), key.begin());
  OPENSSL_cleanse(padded.data(), padded.size());
  return key;
}

std::array<unsigned char, kBlock> IvBytes(const CipherConfig& cfg) {
  std::array<unsigned char, kBlock> iv{};
  const std::string ansi = ToAnsi(cfg.iv, cfg.codePage);
  std::copy_n(ansi.begin(), std::min(ansi.size(), kBlock), iv.begin());
  return iv;
}

// One AES-128 block encryption (ECB of a single block), for the short tail.
std::array<unsigned char, kBlock> EncryptOneBlock(const unsigned char* key, const unsigned char* in) {
  std::array<unsigned char, kBlock> out{};
  CtxPtr ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int len = 0;
  EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key, nullptr);
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  EVP_EncryptUpdate(ctx.get(), out.data(), &len, in, static_cast<int>(kBlock));
  return out;
}

// CBC over the whole blocks; a final partial block is XORed with the
// encryption of the last cipher block (the IV when there is none).
Bytes CbcCrypt(const Bytes& data, const unsigned char* key, const unsigned char* iv, bool encrypt) {
  const std::size_t whole = data.size() / kBlock * kBlock;
  Bytes out(data.size());
  if (whole > 0) {
    CtxPtr ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int len = 0;
    EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, key, iv, encrypt ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    EVP_CipherUpdate(ctx.get(), out.data(), &len, data.data(), static_cast<int>(whole));
  }
  if (whole < data.size()) {
    const unsigned char* lastCipher = whole == 0 ? iv : (encrypt ? out.data() : data.data()) + whole - kBlock;
    const auto stream = EncryptOneBlock(key, lastCipher);
    for (std::size_t i = whole; i < data.size(); ++i) out[i] = data[i] ^ stream[i - whole];
  }
  return out;
}

std::string Base64Encode(const Bytes& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(std::max(n, 0)));
  return out;
}

Bytes Base64Decode(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text) {
    if (c != '\r' && c != '\n' && c != ' ') clean += c;
  }
  while (clean.size() % 4 != 0) clean += '=';
  Bytes out(clean.size() / 4 * 3 + 1);
  const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(clean.data()),
                                static_cast<int>(clean.size()));
  if (n < 0) return {};
  std::size_t len = static_cast<std::size_t>(n);
  for (std::size_t i = clean.size(); i > 0 && clean[i - 1] == '=' && len > 0; --i) --len;
  out.resize(len);
  return out;
}

}  // namespace

std::string PadWithNul(std::string_view text, std::size_t n) {
  if (n == 0) return std::string(text);
  const std::size_t chars = CharCount(text);
  if (chars != 0 && chars % n == 0) return std::string(text);
  const std::size_t target = (chars / n + 1) * n;
  std::string out(text);
  out.append(target - chars, '\0');
  return out;
}

std::string EncryptBY(std::string_view plain, std::string_view keyText, const CipherConfig& cfg) {
  auto key = KeyBytes(keyText, cfg.codePage);
  const auto iv = IvBytes(cfg);
  const Bytes data = AnsiPadded(plain, kBlock, cfg.codePage);
  const Bytes cipher = CbcCrypt(data, key.data(), iv.data(), true);
  OPENSSL_cleanse(key.data(), key.size());
  return Base64Encode(cipher);
}

std::string Encrypt(std::string_view plain, const CipherConfig& cfg) {
  return EncryptBY(plain, cfg.key, cfg);
}

std::string DecryptBY(std::string_view base64, std::string_view keyText, const CipherConfig& cfg) {
  auto key = KeyBytes(keyText, cfg.codePage);
  const auto iv = IvBytes(cfg);
  const Bytes plain = CbcCrypt(Base64Decode(base64), key.data(), iv.data(), false);
  OPENSSL_cleanse(key.data(), key.size());
  const auto nul = std::find(plain.begin(), plain.end(), 0);
  return FromAnsi(std::string(plain.begin(), nul), cfg.codePage);
}

std::string Decrypt(std::string_view base64, const CipherConfig& cfg) {
  return DecryptBY(base64, cfg.key, cfg);
}

}  // namespace vq
