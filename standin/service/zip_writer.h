#pragma once
// Writes ZIP archives through libzip, with stored Unix modes and a fixed
// modification time, so the same input always gives the same bytes.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

typedef struct zip zip_t;
typedef struct zip_source zip_source_t;

namespace vq::standin {

// Makes an entry's bytes when libzip reads it: large archives then hold one
// entry in memory at a time, never the whole archive.
using EntryProducer = std::function<std::string()>;

class ZipWriter {
 public:
  // Throws std::runtime_error when the archive cannot be created.
  static ZipWriter ToFile(const std::filesystem::path& path);
  static ZipWriter InMemory();

  ZipWriter(ZipWriter&&) noexcept;
  ZipWriter& operator=(ZipWriter&&) noexcept;
  ~ZipWriter();

  void Add(std::string_view name, std::string bytes, std::uint32_t unixMode = 0644, bool deflate = true);
  void AddProduced(std::string_view name, EntryProducer producer, std::uint32_t unixMode = 0644);
  // Writes the archive. For an in-memory archive the result is its bytes,
  // otherwise empty. Throws std::runtime_error on failure.
  std::string Finish();

 private:
  ZipWriter() = default;
  void SetAttributes(std::int64_t index, std::uint32_t unixMode, bool deflate);

  zip_t* zip_ = nullptr;
  zip_source_t* memory_ = nullptr;  // kept past zip_close for in-memory archives
};

// Makes entry `entryIndex` of an archive fail its CRC check when read, by
// turning bytes of its stored data; false when the archive has no such entry
// or its local headers do not give the data's place.
bool CorruptZipEntry(std::string& zipBytes, std::size_t entryIndex);

}  // namespace vq::standin
