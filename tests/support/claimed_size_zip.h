#pragma once
// Hand-written ZIP archives whose entries may claim another unpacked size than
// their data holds (a few bytes claiming gigabytes). child_run.h measures the
// memory that reading them takes.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vq::test {

struct ClaimedEntry {
  std::string name;
  std::string bytes;
  std::uint64_t claimedSize = 0;  // written as the unpacked size in both headers
  std::uint32_t unixMode = 0100644;
};

inline std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Deflate method, made of stored deflate blocks, so no compressor is needed.
inline std::string DeflateStored(const std::string& bytes) {
  std::string out;
  std::size_t at = 0;
  do {
    const std::size_t n = std::min<std::size_t>(bytes.size() - at, 0xFFFF);
    const bool last = at + n == bytes.size();
    out.push_back(last ? 1 : 0);
    out.push_back(static_cast<char>(n & 0xFF));
    out.push_back(static_cast<char>(n >> 8));
    out.push_back(static_cast<char>(~n & 0xFF));
    out.push_back(static_cast<char>((~n >> 8) & 0xFF));
    out.append(bytes, at, n);
    at += n;
  } while (at < bytes.size());
  return out;
}

inline void Put16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void Put32(std::string& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// Sizes up to 0xFFFFFFFE: no ZIP64 records.
inline std::string ClaimedSizeZip(const std::vector<ClaimedEntry>& entries) {
  std::string out, central;
  for (const ClaimedEntry& e : entries) {
    const std::string data = DeflateStored(e.bytes);
    const std::uint32_t crc = Crc32(e.bytes);
    const auto offset = static_cast<std::uint32_t>(out.size());
    const auto claimed = static_cast<std::uint32_t>(e.claimedSize);
    Put32(out, 0x04034b50);
    Put16(out, 20);      // version needed
    Put16(out, 0x0800);  // UTF-8 name
    Put16(out, 8);       // deflate
    Put16(out, 0);
    Put16(out, 0x21);  // 1980-01-01
    Put32(out, crc);
    Put32(out, static_cast<std::uint32_t>(data.size()));
    Put32(out, claimed);
    Put16(out, static_cast<std::uint32_t>(e.name.size()));
    Put16(out, 0);
    out += e.name;
    out += data;

    Put32(central, 0x02014b50);
    Put16(central, (3u << 8) | 20);  // made on Unix: the external attributes carry the mode
    Put16(central, 20);
    Put16(central, 0x0800);
    Put16(central, 8);
    Put16(central, 0);
    Put16(central, 0x21);
    Put32(central, crc);
    Put32(central, static_cast<std::uint32_t>(data.size()));
    Put32(central, claimed);
    Put16(central, static_cast<std::uint32_t>(e.name.size()));
    Put16(central, 0);  // extra
    Put16(central, 0);  // comment
    Put16(central, 0);  // disk
    Put16(central, 0);  // internal attributes
    Put32(central, e.unixMode << 16);
    Put32(central, offset);
    central += e.name;
  }
  const auto centralOffset = static_cast<std::uint32_t>(out.size());
  out += central;
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<std::uint32_t>(entries.size()));
  Put16(out, static_cast<std::uint32_t>(entries.size()));
  Put32(out, static_cast<std::uint32_t>(central.size()));
  Put32(out, centralOffset);
  Put16(out, 0);
  return out;
}

inline constexpr std::uint64_t kMiB = 1ull << 20;

}  // namespace vq::test
