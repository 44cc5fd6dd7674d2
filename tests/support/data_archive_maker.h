#pragma once
// Builds data archives in memory (one entry per instrument, records of a
// 2-byte day index and 1 or 5 four-byte values) for tests and benchmarks.
#include <zip.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace vq::test {

struct ArchiveRecord {
  std::uint16_t day;
  std::vector<std::uint32_t> values;  // 1 for 4-byte groups, 5 for 20-byte groups
};

inline std::string EncodeRecords(const std::vector<ArchiveRecord>& records) {
  std::string bytes;
  for (const auto& r : records) {
    bytes.push_back(static_cast<char>(r.day & 0xFF));
    bytes.push_back(static_cast<char>(r.day >> 8));
    for (std::uint32_t v : r.values)
      for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  return bytes;
}

struct MadeEntry {
  std::string name;
  std::string bytes;
};

inline std::string MakeZip(const std::vector<MadeEntry>& entries, bool deflate = true) {
  // libzip writes nothing for an archive without entries: the end record alone.
  if (entries.empty()) return std::string("PK\x05\x06", 4) + std::string(18, '\0');
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* za = zip_open_from_source(out, ZIP_TRUNCATE, &error);
  if (za == nullptr) throw std::runtime_error("zip_open_from_source");
  zip_source_keep(out);
  for (const auto& e : entries) {
    // libzip copies nothing until zip_close, so the entry bytes must outlive it.
    zip_source_t* src = zip_source_buffer(za, e.bytes.data(), e.bytes.size(), 0);
    const zip_int64_t idx = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
    if (idx < 0) throw std::runtime_error("zip_file_add");
    zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
  }
  if (zip_close(za) != 0) throw std::runtime_error("zip_close");
  zip_source_open(out);
  zip_source_seek(out, 0, SEEK_END);
  const zip_int64_t size = zip_source_tell(out);
  zip_source_seek(out, 0, SEEK_SET);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  zip_source_read(out, bytes.data(), static_cast<zip_uint64_t>(size));
  zip_source_close(out);
  zip_source_free(out);
  return bytes;
}

// Deterministic quotes: `years` years of working days from 1990-01-01 for
// each instrument, entries named "<group>/<nrid>.dat".
inline std::vector<MadeEntry> MakeInstrumentEntries(int instruments, int years, int valuesPerRecord,
                                                    int firstNrid = 1000) {
  std::vector<MadeEntry> entries;
  const int days = std::min(years * 365 + years / 4, 10957);
  for (int i = 0; i < instruments; ++i) {
    std::vector<ArchiveRecord> records;
    std::uint32_t price = 100000 + static_cast<std::uint32_t>(i) * 37;
    std::uint32_t seed = 2654435761u * static_cast<std::uint32_t>(i + 1);
    for (int d = 0; d < days; ++d) {
      if (d % 7 == 5 || d % 7 == 6) continue;  // no quotes at weekends
      seed = seed * 1664525u + 1013904223u;
      price = price + (seed >> 28) - 7 + 1;
      ArchiveRecord r{static_cast<std::uint16_t>(d), {}};
      for (int v = 0; v < valuesPerRecord; ++v) r.values.push_back(price + static_cast<std::uint32_t>(v));
      records.push_back(std::move(r));
    }
    entries.push_back({"grp/" + std::to_string(firstNrid + i) + ".dat", EncodeRecords(records)});
  }
  return entries;
}

}  // namespace vq::test
