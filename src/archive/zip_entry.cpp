/*
 * Unpacks one ZIP entry chunk by chunk and reports the first fault met. StreamEntry and
 * UnpackEntryInto share the loop in ReadChunks and differ in where a chunk lands: a buffer handed
 * on to the sink, or the caller's vector at the current offset. The declared size is checked
 * against the bound first, then against the bytes that really came.
 */
#include "archive/zip_entry.h"

namespace vq {

namespace {

struct ZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

constexpr std::size_t kChunkBytes = std::size_t{64} * 1024;

// The checks every entry read makes: `place(done)` gives room for the next
// chunk of at most kChunkBytes, `took(bytes, size)` may refuse what came.
template <typename Place, typename Took>
EntryStream ReadChunks(zip_t* archive, zip_uint64_t index, std::uint64_t bound, std::uint64_t& done,
                       Place place, Took took) {
  EntryStream result;
  const auto fail = [&result](EntryFault fault, const char* message = nullptr) {
    result.fault = fault;
    // The text is copied because libzip's pointer may belong to the file handle, which closes on
    // return.
    if (message != nullptr) result.libzipMessage = message;
    return result;
  };
  done = 0;
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive, index, 0, &stat) != 0) return fail(EntryFault::Stat, zip_strerror(archive));
  // The bound is inclusive: a size equal to it passes.
  if ((stat.valid & ZIP_STAT_SIZE) == 0 || stat.size > bound) return fail(EntryFault::TooLarge);
  std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive, index, 0));
  if (!file) return fail(EntryFault::Open, zip_strerror(archive));
  for (;;) {
    char* at = place(done);
    const zip_int64_t n = zip_fread(file.get(), at, kChunkBytes);
    if (n < 0) return fail(EntryFault::Read, zip_file_strerror(file.get()));
    // libzip checks the CRC on the read that finds the end.
    if (n == 0) break;
    done += static_cast<std::uint64_t>(n);
    // Checked before `took`, so a sink never receives a chunk that runs past the declared size.
    if (done > stat.size) return fail(EntryFault::Overrun);
    if (!took(at, static_cast<std::size_t>(n))) return fail(EntryFault::Refused);
  }
  if (done != stat.size) return fail(EntryFault::Truncated);
  return result;
}

}  // namespace

EntryStream StreamEntry(zip_t* archive, zip_uint64_t index, std::uint64_t bound, const EntryChunkSink& sink) {
  std::unique_ptr<char[]> chunk;
  std::uint64_t done = 0;
  return ReadChunks(
      archive, index, bound, done,
      [&chunk](std::uint64_t) {
        // Allocated at the first read, so an entry refused earlier costs no buffer.
        if (!chunk) chunk = std::make_unique_for_overwrite<char[]>(kChunkBytes);  // no zeroing
        return chunk.get();
      },
      sink);
}

EntryStream UnpackEntryInto(zip_t* archive, zip_uint64_t index, std::uint64_t bound,
                            std::vector<std::uint8_t>& out, std::size_t& length) {
  std::uint64_t done = 0;
  EntryStream read = ReadChunks(
      archive, index, bound, done,
      [&out](std::uint64_t at) {
        const auto from = static_cast<std::size_t>(at);
        // Each read needs a full chunk of room, even the last one that returns 0: after 100000
        // bytes the vector must hold 165536.
        if (out.size() < from + kChunkBytes) out.resize(from + kChunkBytes);
        return reinterpret_cast<char*>(out.data() + from);
      },
      [](const char*, std::size_t) { return true; });
  length = static_cast<std::size_t>(done);
  return read;
}

}  // namespace vq
