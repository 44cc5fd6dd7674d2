#pragma once
// The cryptographic building blocks of the field cipher and the digests, from
// the system's own library: OpenSSL on Linux (crypto_primitives_posix.cpp),
// CNG, bcrypt.dll, on Windows (crypto_primitives_win32.cpp).

#include <cstddef>
#include <memory>
#include <string>

namespace vq::crypto {

constexpr std::size_t kAesBlock = 16;
constexpr std::size_t kMd5Size = 16;

// AES-128-CBC without padding over n bytes, a whole number of blocks.
bool Aes128Cbc(const unsigned char* key, const unsigned char* iv, const unsigned char* in, std::size_t n,
               unsigned char* out, bool encrypt);

// AES-128 encryption of one block.
bool Aes128Block(const unsigned char* key, const unsigned char* in, unsigned char* out);

// An MD5 digest fed in pieces.
class Md5 {
 public:
  Md5();
  ~Md5();
  Md5(const Md5&) = delete;
  Md5& operator=(const Md5&) = delete;
  bool Update(const void* bytes, std::size_t n);
  // Writes kMd5Size bytes; the digest is spent afterwards.
  bool Finish(unsigned char* out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Overwrites n bytes in a way the compiler keeps.
void Wipe(void* bytes, std::size_t n);

// Base64 without line breaks.
std::string Base64Encode(const unsigned char* bytes, std::size_t n);

// Decodes n characters, groups of four, into 3 bytes per group (a '=' counts
// as a zero digit); blanks before and blanks, line ends and '-' after are
// skipped. -1 when what is left is not whole groups of the Base64 alphabet.
int Base64DecodeBlock(unsigned char* out, const char* in, std::size_t n);

}  // namespace vq::crypto
