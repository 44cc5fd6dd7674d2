/*
 * Encrypts and decrypts text fields for transport as Base64. Encryption converts the text to
 * bytes, pads it, runs the cipher and encodes the result; decryption takes the same steps
 * backwards. Key and IV are prepared by the same helpers in both directions, so a text comes back
 * only under the same key, IV and code page. No state is kept between calls.
 */
#include "crypto/field_cipher.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "common/code_page.h"
#include "common/text.h"
#include "crypto/crypto_primitives.h"

namespace vq {

namespace {

using Bytes = std::vector<unsigned char>;

constexpr std::size_t kBlock = crypto::kAesBlock;

// Pads by characters, then converts; in a one-byte code page that is bytes.
Bytes AnsiPadded(std::string_view utf8, std::size_t n, int codePage) {
  const std::string ansi = ToAnsi(utf8, codePage);
  const std::size_t chars = CharCount(utf8);
  // With n = 16, 5 characters are padded to 16 and 17 to 32, while 16 stay 16; an empty text still
  // gets a full 16.
  std::size_t padded = (chars != 0 && chars % n == 0) ? chars : (chars / n + 1) * n;
  Bytes out(ansi.begin(), ansi.end());
  out.resize(ansi.size() + (padded - chars), 0);
  return out;
}

// The text is padded to 32 but only the first 16 bytes become the key. The padded copy is wiped
// here; wiping the returned key is left to the callers.
std::array<unsigned char, kBlock> KeyBytes(std::string_view keyText, int codePage) {
  Bytes padded = AnsiPadded(keyText, 32, codePage);
  std::array<unsigned char, kBlock> key{};
  std::copy_n(padded.begin(), std::min(padded.size(), kBlock), key.begin());
  crypto::Wipe(padded.data(), padded.size());
  return key;
}

// An IV text shorter than 16 bytes is filled up with zeros, a longer one is cut.
std::array<unsigned char, kBlock> IvBytes(const CipherConfig& cfg) {
  std::array<unsigned char, kBlock> iv{};
  const std::string ansi = ToAnsi(cfg.iv, cfg.codePage);
  std::copy_n(ansi.begin(), std::min(ansi.size(), kBlock), iv.begin());
  return iv;
}

// One AES-128 block encryption (ECB of a single block), for the short tail.
std::array<unsigned char, kBlock> EncryptOneBlock(const unsigned char* key, const unsigned char* in) {
  std::array<unsigned char, kBlock> out{};
  crypto::Aes128Block(key, in, out.data());
  return out;
}

// CBC over the whole blocks; a final partial block is XORed with the
// encryption of the last cipher block (the IV when there is none).
Bytes CbcCrypt(const Bytes& data, const unsigned char* key, const unsigned char* iv, bool encrypt) {
  const std::size_t whole = data.size() / kBlock * kBlock;
  Bytes out(data.size());
  if (whole > 0) crypto::Aes128Cbc(key, iv, data.data(), whole, out.data(), encrypt);
  if (whole < data.size()) {
    // The last cipher block lies in out when encrypting and in data when decrypting. Both
    // directions thus derive the same stream, and because XOR undoes itself the block is encrypted
    // in either case. Of 20 bytes, 16 go through CBC and the last 4 are handled here.
    const unsigned char* lastCipher = whole == 0 ? iv : (encrypt ? out.data() : data.data()) + whole - kBlock;
    const auto stream = EncryptOneBlock(key, lastCipher);
    for (std::size_t i = whole; i < data.size(); ++i) out[i] = data[i] ^ stream[i - whole];
  }
  return out;
}

std::string Base64Encode(const Bytes& bytes) { return crypto::Base64Encode(bytes.data(), bytes.size()); }

Bytes Base64Decode(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text) {
    if (c != '\r' && c != '\n' && c != ' ') clean += c;
  }
  while (clean.size() % 4 != 0) clean += '=';
  Bytes out(clean.size() / 4 * 3 + 1);
  const int n = crypto::Base64DecodeBlock(out.data(), clean.data(), clean.size());
  if (n < 0) return {};
  std::size_t len = static_cast<std::size_t>(n);
  // The decoder returns three bytes per group, padding included, so one byte is dropped for each
  // trailing '='. "TQ==" decodes to 3 bytes and is cut to 1.
  for (std::size_t i = clean.size(); i > 0 && clean[i - 1] == '=' && len > 0; --i) --len;
  out.resize(len);
  return out;
}

}  // namespace

std::string PadWithNul(std::string_view text, std::size_t n) {
  // Returning early keeps the modulo and division below from running with n = 0.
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
  crypto::Wipe(key.data(), key.size());
  return Base64Encode(cipher);
}

std::string Encrypt(std::string_view plain, const CipherConfig& cfg) {
  return EncryptBY(plain, cfg.key, cfg);
}

std::string DecryptBY(std::string_view base64, std::string_view keyText, const CipherConfig& cfg) {
  auto key = KeyBytes(keyText, cfg.codePage);
  const auto iv = IvBytes(cfg);
  const Bytes plain = CbcCrypt(Base64Decode(base64), key.data(), iv.data(), false);
  crypto::Wipe(key.data(), key.size());
  // The padding's length is not stored, so the first zero byte ends the text. A text that filled
  // its blocks exactly has none, and then the whole buffer is taken.
  const auto nul = std::find(plain.begin(), plain.end(), 0);
  return FromAnsi(std::string(plain.begin(), nul), cfg.codePage);
}

std::string Decrypt(std::string_view base64, const CipherConfig& cfg) {
  return DecryptBY(base64, cfg.key, cfg);
}

}  // namespace vq
