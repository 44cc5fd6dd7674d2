#include "downloader/store_builder.h"

#include <zip.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "archive/zip_entry.h"
#include "downloader/day_number.h"
#include "log/timed_section.h"

namespace vq {
namespace {

// A legitimate entry holds at most one record per day of a 16-bit day index.
constexpr std::uint64_t kMaxEntryBytes = 64ull << 20;

const std::string kMapOpen = "<P>------------------------- FILE MAPING ----------------------------";
const std::string kMapClose = "</P>------------------------- FILE MAPING ----------------------------";

ZipPtr OpenArchive(std::span<const std::byte> archive) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
  if (source == nullptr) {
    std::string message = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw std::runtime_error(message);
  }
  zip_t* za = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (za == nullptr) {
    zip_source_free(source);
    std::string message = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw std::runtime_error(message);
  }
  zip_error_fini(&error);
  return ZipPtr(za);
}

// Unpacks entry `index` whole into `out` (reused between entries, grown with
// the bytes read, never with the size claimed); the entry's bytes.
std::span<const std::uint8_t> UnpackEntry(zip_t* za, zip_uint64_t index, std::vector<std::uint8_t>& out) {
  std::size_t length = 0;
  const EntryStream read = UnpackEntryInto(za, index, kMaxEntryBytes, out, length);
  switch (read.fault) {
    case EntryFault::None:
      return {out.data(), length};
    case EntryFault::Stat:
    case EntryFault::Open:
    case EntryFault::Read:
      throw std::runtime_error(read.libzipMessage);
    case EntryFault::TooLarge:
    case EntryFault::Overrun:
      throw std::runtime_error("Entry " + std::to_string(index) + " too large");
    case EntryFault::Refused:
    case EntryFault::Truncated:
      break;
  }
  throw std::runtime_error("Entry " + std::to_string(index) + " is truncated");
}

std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

struct EntryOutcome {
  IndexSlot slot;
  std::vector<std::string> lines;
  std::string error;
  bool done = false;
  bool touched = false;  // day records were written into its block
};

struct Scatter {
  int firstDayIndex = -1;
  int lastDayIndex = 0, prevDayIndex = 0;
  std::uint32_t lastValue = 0, prevValue = 0;
  std::size_t outOfRange = 0;
};

// Writes the entry's records into `block` (one instrument's block); records
// past the last day slot are left out so they can never land in the next
// instrument's block.
Scatter ScatterRecords(std::span<const std::uint8_t> bytes, int recordSize, std::span<std::byte> block) {
  Scatter s;
  const std::size_t inSize = static_cast<std::size_t>(recordSize) + 2;
  const std::size_t count = bytes.size() / inSize;
  const std::uint8_t* p = bytes.data();
  for (std::size_t i = 0; i < count; ++i, p += inSize) {
    const int day = U16(p);
    const std::size_t at = static_cast<std::size_t>(day) * recordSize;
    if (day >= kDaysPerBlock || at + recordSize > block.size()) {
      ++s.outOfRange;
      continue;
    }
    std::byte* out = block.data() + at;
    std::uint32_t principal;
    if (recordSize == 4) {
      principal = U32(p + 2);
      std::memcpy(out, p + 2, 4);
    } else {
      // Archive order V1..V5, stored V4, V1, V2, V3, V5: the principal value first.
      std::memcpy(out, p + 14, 4);
      std::memcpy(out + 4, p + 2, 12);
      std::memcpy(out + 16, p + 18, 4);
      principal = U32(p + 14);
    }
    if (s.firstDayIndex < 0) s.firstDayIndex = day;
    s.prevDayIndex = s.lastDayIndex;
    s.prevValue = s.lastValue;
    s.lastDayIndex = day;
    s.lastValue = principal;
  }
  return s;
}

// One worker's way of putting finished blocks into the store: each block is
// assembled in memory and written with one call, which costs far less than
// faulting the new pages of the mapping in one by one. Without a stream the
// block goes through the mapping.
class BlockWriter {
 public:
  BlockWriter(const std::filesystem::path& storeFile, int recordSize, MappedFile& map)
      : map_(map),
        recordSize_(recordSize),
        stream_(storeFile, std::ios::binary | std::ios::in | std::ios::out) {}

  // The block of slot k to fill, all zero.
  std::span<std::byte> Begin(int k) {
    k_ = k;
    if (!stream_) return map_.Window(DayRecordOffset(recordSize_, k, 0), BlockBytes());
    buffer_.assign(static_cast<std::size_t>(BlockBytes()), std::byte{0});
    return buffer_;
  }

  void Finish() {
    if (!stream_) return;
    stream_.seekp(static_cast<std::streamoff>(DayRecordOffset(recordSize_, k_, 0)));
    stream_.write(reinterpret_cast<const char*>(buffer_.data()),
                  static_cast<std::streamsize>(buffer_.size()));
    // A failed write leaves the block to the mapping.
    if (!stream_) map_.WriteAt(DayRecordOffset(recordSize_, k_, 0), buffer_.data(), buffer_.size());
  }

 private:
  std::uint64_t BlockBytes() const { return std::uint64_t(kDaysPerBlock) * recordSize_; }

  MappedFile& map_;
  const int recordSize_;
  std::fstream stream_;
  std::vector<std::byte> buffer_;
  int k_ = 0;
};

// Lets go of the mapped pages of finished blocks in a few large steps: the
// contiguous run of finished blocks from the start is dropped once it holds
// enough bytes, so the process keeps about that much of the store, not all of it.
class FinishedBlocks {
 public:
  FinishedBlocks(MappedFile& map, int recordSize, int blocks)
      : map_(map),
        blockBytes_(std::uint64_t(kDaysPerBlock) * recordSize),
        done_(static_cast<std::size_t>(blocks)) {}

  void Finished(int k) {
    std::lock_guard lock(mutex_);
    done_[static_cast<std::size_t>(k)] = true;
    while (prefix_ < done_.size() && done_[prefix_]) ++prefix_;
    if ((prefix_ - dropped_) * blockBytes_ >= kDropBytes) {
      map_.DropPages(kHeaderBytes + dropped_ * blockBytes_, (prefix_ - dropped_) * blockBytes_);
      dropped_ = prefix_;
    }
  }

 private:
  static constexpr std::uint64_t kDropBytes = 16ull << 20;
  MappedFile& map_;
  const std::uint64_t blockBytes_;
  std::mutex mutex_;
  std::vector<bool> done_;
  std::size_t prefix_ = 0, dropped_ = 0;
};

void ProcessEntry(zip_t* za, int k, int recordSize, BlockWriter& blocks, std::vector<std::uint8_t>& buffer,
                  const std::string& separator, EntryOutcome& out) {
  const char* rawName = zip_get_name(za, static_cast<zip_uint64_t>(k), ZIP_FL_ENC_RAW);
  const EntryName name = CutEntryName(rawName != nullptr ? rawName : "");
  out.slot.NRID = name.nrid;
  out.lines.push_back("FN >" + name.namePart + "<");
  out.lines.push_back("NRID >" + name.numberText + "<");

  Scatter s;
  try {
    std::span<const std::uint8_t> bytes;
    try {
      bytes = UnpackEntry(za, static_cast<zip_uint64_t>(k), buffer);
    } catch (const std::exception&) {
      out.lines.push_back("Nie rozpakowałem uszkodzonej lub zbyt dużej pozycji archiwum : " +
                          std::string(rawName != nullptr ? rawName : ""));
      throw;
    }
    if (name.nrid > 1) {
      out.touched = true;
      s = ScatterRecords(bytes, recordSize, blocks.Begin(k));
      blocks.Finish();
      const std::size_t inSize = static_cast<std::size_t>(recordSize) + 2;
      if (s.outOfRange > 0)
        out.lines.push_back("Pominieto rekordy po 2019-12-31: " + std::to_string(s.outOfRange) + " (NRID " +
                            name.numberText + ")");
      if (bytes.size() % inSize != 0)
        out.lines.push_back("Pominieto niepelny rekord: " + std::to_string(bytes.size() % inSize) +
                            " bajtow (NRID " + name.numberText + ")");
    }
  } catch (const std::exception& e) {
    out.error = e.what();
  }

  IndexSlot& slot = out.slot;
  if (name.nrid > 1) {
    // What was read so far, also after a failed entry (nothing, then).
    if (s.firstDayIndex >= 0) slot.FirstDate = static_cast<std::uint16_t>(s.firstDayIndex + kDayNumber1990);
    slot.LastDate = static_cast<std::uint16_t>(s.lastDayIndex + kDayNumber1990);
    slot.PrevDate = static_cast<std::uint16_t>(s.prevDayIndex + kDayNumber1990);
    slot.LastValue = s.lastValue;
    slot.PrevValue = s.prevValue;
    slot.ChangePct = ChangePct(slot.LastValue, slot.PrevValue);
  }
  // A slot numbered 0 or 1 carries no instrument data: its statistics stay
  // all zero rather than claiming a quote on 1990-01-01 with a -100 % change.
  out.lines.push_back(DayNumberText(slot.PrevDate) + " " + FixedPointText(slot.PrevValue, separator));
  out.lines.push_back(DayNumberText(slot.LastDate) + " " + FixedPointText(slot.LastValue, separator));
  out.lines.push_back("Zapis daty " + std::to_string(k) + " " + DayNumberText(slot.PrevDate));
  out.done = true;
}

}  // namespace

EntryName CutEntryName(std::string_view entryName) {
  EntryName r;
  // Leading Windows folders ("\" or ":") are dropped before the first "/" is looked for.
  const std::size_t lastWin = entryName.find_last_of("\\:");
  const std::string_view file = lastWin == std::string_view::npos ? entryName : entryName.substr(lastWin + 1);
  const std::size_t slash = file.find('/');
  const std::size_t b = slash == std::string_view::npos ? 0 : slash + 1;  // 1-based position
  r.namePart = std::string(b < entryName.size() ? entryName.substr(b, 100) : std::string_view{});
  const std::size_t dot = r.namePart.find('.');
  const std::size_t sl = r.namePart.find('/');
  const long e = dot == std::string::npos ? 0 : static_cast<long>(dot) + 1;
  const long f = sl == std::string::npos ? 0 : static_cast<long>(sl) + 1;
  const long count = e - f - 1;
  if (count > 0)
    r.numberText = r.namePart.substr(static_cast<std::size_t>(f), static_cast<std::size_t>(count));
  r.nrid = DecimalOr(r.numberText, 0);
  return r;
}

std::string FixedPointText(std::int64_t value, std::string_view decimalSeparator) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", static_cast<double>(value) / 10000.0);
  std::string text = buf;
  const std::size_t dot = text.find('.');
  if (dot != std::string::npos) text.replace(dot, 1, decimalSeparator);
  return text;
}

bool BuildGroupStore(const std::filesystem::path& storeFile, int recordSize,
                     std::span<const std::byte> archive, GroupHeader& header, const StoreBuildLog& log,
                     const StoreBuildOptions& options) {
  const auto detail = [&](std::string_view line) {
    if (log.detail) log.detail(line);
  };
  const Stopwatch watch;
  bool result = false;
  std::unique_ptr<MappedFile> map;
  try {
    {
      std::ofstream create(storeFile, std::ios::binary | std::ios::trunc);
      if (!create) throw std::runtime_error("Cannot create file " + storeFile.string());
    }
    ZipPtr archiveZip = OpenArchive(archive);
    const zip_int64_t entries = zip_get_num_entries(archiveZip.get(), 0);
    const int n = static_cast<int>(std::min<zip_int64_t>(std::max<zip_int64_t>(entries, 0), kHeaderSlots));

    map = std::make_unique<MappedFile>(MappedFile::Create(storeFile, GroupStoreSize(recordSize, n)));
    detail(kMapOpen);
    if (entries > kHeaderSlots)
      detail("Archiwum ma " + std::to_string(entries) + " wpisow, pominieto " +
             std::to_string(entries - kHeaderSlots) + " ponad " + std::to_string(kHeaderSlots));

    std::vector<EntryOutcome> outcomes(static_cast<std::size_t>(n));
    std::atomic<int> next{0};
    std::atomic<int> firstFailure{INT_MAX};
    unsigned threads = options.threads != 0
                           ? options.threads
                           : std::clamp(std::thread::hardware_concurrency(), 1u, kDefaultBuildThreads);
    threads = std::min<unsigned>(threads, static_cast<unsigned>(std::max(n, 1)));

    FinishedBlocks finished(*map, recordSize, n);
    const auto work = [&](zip_t* za) {
      std::vector<std::uint8_t> buffer;
      BlockWriter blocks(storeFile, recordSize, *map);
      for (int k = next.fetch_add(1); k < n && k <= firstFailure.load(); k = next.fetch_add(1)) {
        ProcessEntry(za, k, recordSize, blocks, buffer, options.decimalSeparator, outcomes[k]);
        finished.Finished(k);
        if (!outcomes[k].error.empty()) {
          int seen = firstFailure.load();
          while (k < seen && !firstFailure.compare_exchange_weak(seen, k)) {
          }
        }
      }
    };
    std::vector<ZipPtr> extra;
    for (unsigned t = 1; t < threads; ++t) extra.push_back(OpenArchive(archive));
    {
      std::vector<std::jthread> pool;
      pool.reserve(extra.size());
      for (auto& z : extra) pool.emplace_back([&, za = z.get()] { work(za); });
      work(archiveZip.get());
    }

    const int failed = firstFailure.load();
    for (int k = 0; k < n; ++k) {
      EntryOutcome& o = outcomes[k];
      if (k > failed) {
        // Entries after the failing one were unpacked ahead by another thread:
        // leave them as if never reached.
        if (o.touched)
          map->ZeroRange(DayRecordOffset(recordSize, k, 0), std::uint64_t(kDaysPerBlock) * recordSize);
        continue;
      }
      for (const auto& line : o.lines) detail(line);
      header[k] = o.slot;
    }
    if (failed != INT_MAX) throw std::runtime_error(outcomes[failed].error);

    result = true;
    detail("Extract time " + watch.Ms() + "ms");
  } catch (const std::exception& e) {
    result = false;
    if (log.failure) log.failure(e.what());
  }
  if (map) {
    std::vector<std::byte> bytes(kHeaderBytes);
    EncodeHeader(header, std::span<std::byte, kHeaderBytes>(bytes.data(), kHeaderBytes));
    // Written as the blocks are: one call, not a fault per page of the mapping.
    std::fstream out(storeFile, std::ios::binary | std::ios::in | std::ios::out);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) map->WriteAt(0, bytes.data(), bytes.size());
    map->Release();
    detail(kMapClose);
  }
  return result;
}

}  // namespace vq
