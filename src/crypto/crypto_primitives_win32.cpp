/*
 * Runs AES-128 and MD5 on CNG and does Base64 by hand. Algorithm providers are opened on first use
 * and stay open for the rest of the process; an AES call makes a short-lived key object from one
 * of them, while an MD5 object holds a hash handle of its own. A null handle marks a failed open
 * or creation, and the functions above it turn that into a false result.
 */
#include <windows.h>
// <bcrypt.h> needs the types of <windows.h> first.
#include <bcrypt.h>

#include <array>
#include <cstring>

#include "crypto/crypto_primitives.h"

namespace vq::crypto {

namespace {

// An algorithm provider opened once for the process; CNG's handles are safe
// to share between threads.
class Algorithm {
 public:
  // Leaves handle_ null when the provider cannot be opened or the chaining mode cannot be set, so
  // Get() also tells whether it is usable. A null chaining name skips the property, as for MD5,
  // which has none.
  Algorithm(const wchar_t* name, const wchar_t* chaining) {
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&handle_, name, nullptr, 0))) {
      handle_ = nullptr;
      return;
    }
    // CNG wants the property's size in bytes, with the wide string's terminating zero counted.
    if (chaining != nullptr &&
        !BCRYPT_SUCCESS(BCryptSetProperty(
            handle_, BCRYPT_CHAINING_MODE, reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(chaining)),
            static_cast<ULONG>((std::wcslen(chaining) + 1) * sizeof(wchar_t)), 0))) {
      BCryptCloseAlgorithmProvider(handle_, 0);
      handle_ = nullptr;
    }
  }
  ~Algorithm() {
    if (handle_ != nullptr) BCryptCloseAlgorithmProvider(handle_, 0);
  }
  Algorithm(const Algorithm&) = delete;
  Algorithm& operator=(const Algorithm&) = delete;
  BCRYPT_ALG_HANDLE Get() const { return handle_; }

 private:
  BCRYPT_ALG_HANDLE handle_ = nullptr;
};

// The local static is built on the first call, once even when threads race for it. The chaining
// mode belongs to the provider, so CBC and ECB need one each.
const Algorithm& AesCbc() {
  static const Algorithm algorithm(BCRYPT_AES_ALGORITHM, BCRYPT_CHAIN_MODE_CBC);
  return algorithm;
}

const Algorithm& AesEcb() {
  static const Algorithm algorithm(BCRYPT_AES_ALGORITHM, BCRYPT_CHAIN_MODE_ECB);
  return algorithm;
}

const Algorithm& Md5Algorithm() {
  static const Algorithm algorithm(BCRYPT_MD5_ALGORITHM, nullptr);
  return algorithm;
}

// Owns a CNG key object made from kAesBlock key bytes. Copying is off because two owners would
// destroy the same handle twice.
class Key {
 public:
  Key(const Algorithm& algorithm, const unsigned char* key) {
    if (algorithm.Get() == nullptr ||
        !BCRYPT_SUCCESS(BCryptGenerateSymmetricKey(algorithm.Get(), &handle_, nullptr, 0,
                                                   const_cast<PUCHAR>(key), kAesBlock, 0))) {
      handle_ = nullptr;
    }
  }
  ~Key() {
    if (handle_ != nullptr) BCryptDestroyKey(handle_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  BCRYPT_KEY_HANDLE Get() const { return handle_; }

 private:
  BCRYPT_KEY_HANDLE handle_ = nullptr;
};

// CNG updates the IV it is given: it gets a copy.
bool Crypt(const Algorithm& algorithm, const unsigned char* key, const unsigned char* iv,
           const unsigned char* in, std::size_t n, unsigned char* out, bool encrypt) {
  const Key handle(algorithm, key);
  if (handle.Get() == nullptr) return false;
  std::array<unsigned char, kAesBlock> chain{};
  if (iv != nullptr) std::memcpy(chain.data(), iv, chain.size());
  // Without an IV, as for the single ECB block, CNG gets a null pointer and length 0.
  PUCHAR chainBytes = iv != nullptr ? chain.data() : nullptr;
  const ULONG chainSize = iv != nullptr ? static_cast<ULONG>(chain.size()) : 0;
  ULONG done = 0;
  const auto size = static_cast<ULONG>(n);
  const NTSTATUS status = encrypt ? BCryptEncrypt(handle.Get(), const_cast<PUCHAR>(in), size, nullptr,
                                                  chainBytes, chainSize, out, size, &done, 0)
                                  : BCryptDecrypt(handle.Get(), const_cast<PUCHAR>(in), size, nullptr,
                                                  chainBytes, chainSize, out, size, &done, 0);
  // No padding flag is passed, so the output is as long as the input and done has to equal size.
  return BCRYPT_SUCCESS(status) && done == size;
}

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kBlank = -2;  // space, tab
constexpr int kEnd = -3;    // line end, '-'
constexpr int kOther = -1;

// Gives 0 to 63 for a Base64 digit and a negative class for other characters, so the decoder's
// single test for digit < 0 rejects blanks and foreign characters inside the text. '=' gives 0,
// which fills the missing bits of a last group with zeros.
int DigitOf(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  switch (c) {
    case '+':
      return 62;
    case '/':
      return 63;
    case '=':
      return 0;
    case ' ':
    case '\t':
      return kBlank;
    case '\n':
    case '\r':
    case '-':
      return kEnd;
    default:
      return kOther;
  }
}

}  // namespace

bool Aes128Cbc(const unsigned char* key, const unsigned char* iv, const unsigned char* in, std::size_t n,
               unsigned char* out, bool encrypt) {
  return n % kAesBlock == 0 && Crypt(AesCbc(), key, iv, in, n, out, encrypt);
}

bool Aes128Block(const unsigned char* key, const unsigned char* in, unsigned char* out) {
  return Crypt(AesEcb(), key, nullptr, in, kAesBlock, out, true);
}

// ok turns false at the first failed step and stays false. hash stays null unless creation
// succeeds, which is how the destructor knows whether there is something to destroy.
struct Md5::State {
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool ok = false;
};

Md5::Md5() : state_(std::make_unique<State>()) {
  const BCRYPT_ALG_HANDLE algorithm = Md5Algorithm().Get();
  state_->ok = algorithm != nullptr &&
               BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0));
}

Md5::~Md5() {
  if (state_->hash != nullptr) BCryptDestroyHash(state_->hash);
}

bool Md5::Update(const void* bytes, std::size_t n) {
  // An empty piece succeeds without a call to CNG, so empty input may come with a null pointer.
  state_->ok =
      state_->ok &&
      (n == 0 || BCRYPT_SUCCESS(BCryptHashData(state_->hash, static_cast<PUCHAR>(const_cast<void*>(bytes)),
                                               static_cast<ULONG>(n), 0)));
  return state_->ok;
}

bool Md5::Finish(unsigned char* out) {
  state_->ok = state_->ok && BCRYPT_SUCCESS(BCryptFinishHash(state_->hash, out, kMd5Size, 0));
  return state_->ok;
}

void Wipe(void* bytes, std::size_t n) { SecureZeroMemory(bytes, n); }

std::string Base64Encode(const unsigned char* bytes, std::size_t n) {
  std::string out;
  out.reserve(4 * ((n + 2) / 3));
  for (std::size_t i = 0; i < n; i += 3) {
    // Packs up to three bytes into 24 bits and cuts them into four digits of 6 bits. The single
    // byte 0x4D gives 010011 and 010000, that is 19 and 16, so the text is "TQ==".
    const unsigned long group = (static_cast<unsigned long>(bytes[i]) << 16) |
                                (i + 1 < n ? static_cast<unsigned long>(bytes[i + 1]) << 8 : 0) |
                                (i + 2 < n ? static_cast<unsigned long>(bytes[i + 2]) : 0);
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += i + 1 < n ? kAlphabet[(group >> 6) & 63] : '=';
    out += i + 2 < n ? kAlphabet[group & 63] : '=';
  }
  return out;
}

int Base64DecodeBlock(unsigned char* out, const char* in, std::size_t n) {
  const auto* text = reinterpret_cast<const unsigned char*>(in);
  while (n > 0 && DigitOf(*text) == kBlank) {
    ++text;
    --n;
  }
  while (n > 3 && (DigitOf(text[n - 1]) == kBlank || DigitOf(text[n - 1]) == kEnd)) --n;
  // Tested after the trimming, so surrounding blanks do not spoil the count. Text made of blanks
  // alone ends with n = 0, passes and decodes to 0 bytes.
  if (n % 4 != 0) return -1;
  int written = 0;
  for (std::size_t i = 0; i < n; i += 4) {
    unsigned long group = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      const int digit = DigitOf(text[i + j]);
      if (digit < 0) return -1;
      group = (group << 6) | static_cast<unsigned long>(digit);
    }
    *out++ = static_cast<unsigned char>(group >> 16);
    *out++ = static_cast<unsigned char>(group >> 8);
    *out++ = static_cast<unsigned char>(group);
    written += 3;
  }
  return written;
}

}  // namespace vq::crypto
