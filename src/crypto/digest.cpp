/*
 * Produces MD5 digests of memory or of a file as hexadecimal text and compares such texts without
 * regard to case. Both producers feed the same streaming digest and share the hex conversion, and
 * they report failure through the returned text.
 */
#include "crypto/digest.h"

#include <fstream>
#include <system_error>

#include "common/text.h"
#include "crypto/crypto_primitives.h"

namespace vq {

namespace {

std::string Hex(const unsigned char* bytes, std::size_t n) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  out.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 0x0F];
  }
  return out;
}

}  // namespace

std::string MD5Hex(std::string_view bytes) {
  crypto::Md5 md5;
  unsigned char md[crypto::kMd5Size];
  if (!md5.Update(bytes.data(), bytes.size()) || !md5.Finish(md)) return {};
  return Hex(md, crypto::kMd5Size);
}

std::string FileMD5Hex(const std::filesystem::path& hostPath) {
  std::error_code ec;
  if (!std::filesystem::exists(hostPath, ec)) return "1";
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) return {};
  crypto::Md5 md5;
  std::string buffer(1 << 16, '\0');
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const std::streamsize got = in.gcount();
    // The last read usually fills only part of the buffer and puts the stream in a failed state,
    // so the bytes it did deliver are hashed before the loop tests the stream again.
    if (got > 0 && !md5.Update(buffer.data(), static_cast<std::size_t>(got))) return {};
  }
  // Reaching the end of the file also ends the loop; bad() singles out a real read error, so a
  // partly read file yields no digest.
  if (in.bad()) return {};
  unsigned char md[crypto::kMd5Size];
  if (!md5.Finish(md)) return {};
  return Hex(md, crypto::kMd5Size);
}

bool SameDigest(std::string_view a, std::string_view b) { return ToUpperAscii(a) == ToUpperAscii(b); }

}  // namespace vq
