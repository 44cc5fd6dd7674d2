#include "archive/zip_entry.h"

namespace vq {

namespace {

struct ZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

constexpr std::size_t kChunkBytes = std::size_t{64} * 1024;

}  // namespace

EntryStream StreamEntry(zip_t* archive, zip_uint64_t index, std::uint64_t bound, const EntryChunkSink& sink) {
  EntryStream result;
  const auto fail = [&result](EntryFault fault, const char* message = nullptr) {
    result.fault = fault;
    if (message != nullptr) result.libzipMessage = message;
    return result;
  };
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive, index, 0, &stat) != 0) return fail(EntryFault::Stat, zip_strerror(archive));
  if ((stat.valid & ZIP_STAT_SIZE) == 0 || stat.size > bound) return fail(EntryFault::TooLarge);
  std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive, index, 0));
  if (!file) return fail(EntryFault::Open, zip_strerror(archive));
  const auto chunk = std::make_unique_for_overwrite<char[]>(kChunkBytes);  // no zeroing per entry
  std::uint64_t done = 0;
  for (;;) {
    const zip_int64_t n = zip_fread(file.get(), chunk.get(), kChunkBytes);
    if (n < 0) return fail(EntryFault::Read, zip_file_strerror(file.get()));
    // libzip checks the CRC on the read that finds the end.
    if (n == 0) break;
    done += static_cast<std::uint64_t>(n);
    if (done > stat.size) return fail(EntryFault::Overrun);
    if (!sink(chunk.get(), static_cast<std::size_t>(n))) return fail(EntryFault::Refused);
  }
  if (done != stat.size) return fail(EntryFault::Truncated);
  return result;
}

}  // namespace vq
