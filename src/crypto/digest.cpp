#include "crypto/digest.h"

#include <openssl/evp.h>

#include <fstream>
#include <memory>
#include <system_error>

#include "common/text.h"

namespace vq {

namespace {

std::string Hex(const unsigned char* bytes, unsigned int n) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  out.reserve(std::size_t{n} * 2);
  for (unsigned int i = 0; i < n; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 0x0F];
  }
  return out;
}

}  // namespace

std::string MD5Hex(std::string_view bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), md, &n, EVP_md5(), nullptr) != 1) return {};
  return Hex(md, n);
}

std::string FileMD5Hex(const std::filesystem::path& hostPath) {
  std::error_code ec;
  if (!std::filesystem::exists(hostPath, ec)) return "1";
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) return {};
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) return {};
  std::string buffer(1 << 16, '\0');
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const std::streamsize got = in.gcount();
    if (got > 0 && EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<std::size_t>(got)) != 1) return {};
  }
  if (in.bad()) return {};
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_DigestFinal_ex(ctx.get(), md, &n) != 1) return {};
  return Hex(md, n);
}

bool SameDigest(std::string_view a, std::string_view b) { return ToUpperAscii(a) == ToUpperAscii(b); }

}  // namespace vq
