#pragma once
// libzip-level entry reading, for modules that walk an archive's entries
// themselves. Entries are never trusted for their size: the caller bounds
// it, and the bytes are counted as they are unpacked.
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vq {

struct ZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

// Why an entry was not unpacked whole.
enum class EntryFault {
  None,
  Stat,       // libzip could not describe the entry
  TooLarge,   // no declared size, or a declared size over the bound
  Open,       // libzip could not open the entry
  Read,       // inflating failed (a bad CRC shows here, on the last read)
  Overrun,    // more bytes than declared
  Refused,    // the sink refused a chunk
  Truncated,  // fewer bytes than declared
};

struct EntryStream {
  EntryFault fault = EntryFault::None;
  std::string libzipMessage;  // libzip's words for Stat, Open and Read
  bool Ok() const { return fault == EntryFault::None; }
};

using EntryChunkSink = std::function<bool(const char* bytes, std::size_t size)>;

// Unpacks entry `index` in 64 KiB chunks into `sink`, which may refuse a chunk.
EntryStream StreamEntry(zip_t* archive, zip_uint64_t index, std::uint64_t bound, const EntryChunkSink& sink);

// Unpacks entry `index` with the same checks straight into `out` from its
// start, with no copy through a chunk; `length` gets the bytes unpacked (so
// far, on a fault). `out` grows by the chunk as bytes come, never by the size
// claimed, and keeps its largest size between calls, so a reused buffer is
// not zeroed again: its bytes past `length` mean nothing.
EntryStream UnpackEntryInto(zip_t* archive, zip_uint64_t index, std::uint64_t bound,
                            std::vector<std::uint8_t>& out, std::size_t& length);

}  // namespace vq
