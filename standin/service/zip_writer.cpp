/*
 * Queues entries in a libzip archive and writes them all when Finish closes it; until then an
 * entry is only a producer function. Add wraps ready bytes in such a producer and goes through
 * AddProduced, and libzip pulls the bytes through ProducedCallback. A writer owns its archive
 * handle and, for an archive in memory, an extra reference to the buffer, from which Finish reads
 * the result. CorruptZipEntry works apart from this, on the bytes of a finished archive.
 */
#include "zip_writer.h"

#include <sys/stat.h>
#include <zip.h>

#include <cstring>
#include <stdexcept>
#include <utility>

namespace vq::standin {

namespace {

// 2019-12-31 12:00:00 UTC: fixed so archives are reproducible.
constexpr time_t kEntryTime = 1577793600;

// State of one entry source. It lives on the heap because libzip reads it long after AddProduced
// has returned; the source's FREE command deletes it.
struct ProducedSource {
  EntryProducer producer;
  std::string bytes;
  std::size_t offset = 0;
  zip_error_t error{};
};

zip_int64_t ProducedCallback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* src = static_cast<ProducedSource*>(userdata);
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      // The producer runs at each open, so whatever it captures must stay valid until Finish.
      src->bytes = src->producer();
      src->offset = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      // Caps the copy at what is left; once offset reaches the size this gives 0, which tells
      // libzip the entry has ended.
      const std::size_t n = std::min<std::size_t>(len, src->bytes.size() - src->offset);
      std::memcpy(data, src->bytes.data() + src->offset, n);
      src->offset += n;
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
      // Swapping with an empty string releases the memory, which clear() need not do, so one
      // entry's bytes are gone before the next is produced.
      std::string().swap(src->bytes);
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      // Only the time is marked valid. The size is not known before the producer has run, so none
      // is reported.
      st->mtime = kEntryTime;
      st->valid |= ZIP_STAT_MTIME;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&src->error, data, len);
    case ZIP_SOURCE_FREE:
      delete src;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(&src->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

std::runtime_error ZipFailure(const char* what, zip_t* zip) {
  return std::runtime_error(std::string(what) + ": " + (zip ? zip_strerror(zip) : "libzip"));
}

// Reads four bytes, lowest first; the caller makes sure at + 3 is inside the string. The casts to
// unsigned char keep bytes from 0x80 up from being sign-extended over the higher bits. Bytes 50 4b
// 03 04 give 0x04034b50.
std::uint32_t Le32(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
std::uint16_t Le16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1])
                                                                            << 8);
}

}  // namespace

ZipWriter ZipWriter::ToFile(const std::filesystem::path& path) {
  int err = 0;
  ZipWriter w;
  w.zip_ = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (w.zip_ == nullptr) throw std::runtime_error("cannot create archive " + path.string());
  return w;
}

ZipWriter ZipWriter::InMemory() {
  zip_error_t error;
  zip_error_init(&error);
  ZipWriter w;
  w.memory_ = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (w.memory_ == nullptr) throw std::runtime_error("cannot create an archive buffer");
  w.zip_ = zip_open_from_source(w.memory_, ZIP_TRUNCATE, &error);
  if (w.zip_ == nullptr) {
    // A failed open leaves the source with the caller, so it is freed here.
    zip_source_free(w.memory_);
    w.memory_ = nullptr;
    throw std::runtime_error("cannot open an archive buffer");
  }
  // The open archive owns the first reference and zip_close drops it. This second one keeps the
  // buffer alive for Finish to read.
  zip_source_keep(w.memory_);
  return w;
}

ZipWriter::ZipWriter(ZipWriter&& other) noexcept
    : zip_(std::exchange(other.zip_, nullptr)), memory_(std::exchange(other.memory_, nullptr)) {}

ZipWriter& ZipWriter::operator=(ZipWriter&& other) noexcept {
  if (this != &other) {
    this->~ZipWriter();
    zip_ = std::exchange(other.zip_, nullptr);
    memory_ = std::exchange(other.memory_, nullptr);
  }
  return *this;
}

ZipWriter::~ZipWriter() {
  if (zip_ != nullptr) zip_discard(zip_);
  if (memory_ != nullptr) zip_source_free(memory_);
  zip_ = nullptr;
  memory_ = nullptr;
}

void ZipWriter::SetAttributes(std::int64_t index, std::uint32_t unixMode, bool deflate) {
  const auto idx = static_cast<zip_uint64_t>(index);
  // Unix modes sit in the upper 16 bits of the external attributes: 0644 with the regular-file bit
  // is 0x81A4, stored as 0x81A40000.
  zip_file_set_external_attributes(zip_, idx, 0, ZIP_OPSYS_UNIX, (S_IFREG | (unixMode & 07777)) << 16);
  zip_set_file_compression(zip_, idx, deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                           1);  // fastest level: speed matters more than size here
  zip_file_set_mtime(zip_, idx, kEntryTime, 0);
}

void ZipWriter::Add(std::string_view name, std::string bytes, std::uint32_t unixMode, bool deflate) {
  // Shared because std::function needs a copyable callable; copies of the producer then share one
  // string.
  auto shared = std::make_shared<const std::string>(std::move(bytes));
  AddProduced(
      name, [shared] { return *shared; }, unixMode);
  // AddProduced has already set deflate, so the attributes are set again with the caller's choice.
  // The entry is found by name, which is unique since adding a name twice replaces the earlier
  // entry.
  SetAttributes(zip_name_locate(zip_, std::string(name).c_str(), 0), unixMode, deflate);
}

void ZipWriter::AddProduced(std::string_view name, EntryProducer producer, std::uint32_t unixMode) {
  auto* state = new ProducedSource{std::move(producer), {}, 0, {}};
  zip_error_init(&state->error);
  zip_source_t* src = zip_source_function(zip_, ProducedCallback, state);
  if (src == nullptr) {
    // No source exists yet to own the state, so it is deleted directly. After this point freeing
    // the source deletes it, and a second delete would be a double free.
    delete state;
    throw ZipFailure("cannot make an entry source", zip_);
  }
  const zip_int64_t index =
      zip_file_add(zip_, std::string(name).c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
  if (index < 0) {
    zip_source_free(src);
    throw ZipFailure("cannot add an entry", zip_);
  }
  SetAttributes(index, unixMode, true);
}

std::string ZipWriter::Finish() {
  if (zip_ == nullptr) throw std::runtime_error("archive already finished");
  if (zip_close(zip_) != 0) {
    // Copied before the discard, because the text belongs to the archive handle.
    const std::string message = zip_strerror(zip_);
    zip_discard(zip_);
    zip_ = nullptr;
    throw std::runtime_error("cannot write archive: " + message);
  }
  // A successful zip_close has freed the handle; clearing it keeps the destructor from discarding
  // it again and makes a second Finish throw.
  zip_ = nullptr;
  std::string out;
  if (memory_ != nullptr) {
    zip_stat_t st;
    if (zip_source_stat(memory_, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && zip_source_open(memory_) == 0) {
      out.resize(st.size);
      const auto n = zip_source_read(memory_, out.data(), st.size);
      zip_source_close(memory_);
      out.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    }
    zip_source_free(memory_);
    memory_ = nullptr;
  }
  return out;
}

// Walks the local headers from the start, each entry beginning where the previous data ends, and
// inverts up to eight bytes from the middle of the chosen one. With a 5-byte name, no extra field
// and 100 compressed bytes at offset 0, the data starts at 35 and bytes 85 to 92 are turned.
bool CorruptZipEntry(std::string& zipBytes, std::size_t entryIndex) {
  std::size_t at = 0;
  for (std::size_t i = 0;; ++i) {
    // After the last entry comes the central directory with another signature, so an index past
    // the end stops here.
    if (at + 30 > zipBytes.size() || Le32(zipBytes, at) != 0x04034b50) return false;
    const std::uint16_t flags = Le16(zipBytes, at + 6);
    const std::uint32_t compressed = Le32(zipBytes, at + 18);
    const std::size_t dataStart = at + 30 + Le16(zipBytes, at + 26) + Le16(zipBytes, at + 28);
    if ((flags & 0x08) != 0 && compressed == 0) return false;  // sizes only in a trailing descriptor
    if (dataStart + compressed > zipBytes.size()) return false;
    if (i == entryIndex) {
      if (compressed == 0) return false;
      const std::size_t from = dataStart + compressed / 2;
      const std::size_t to = std::min<std::size_t>(from + 8, dataStart + compressed);
      for (std::size_t k = from; k < to; ++k) zipBytes[k] = static_cast<char>(~zipBytes[k]);
      return true;
    }
    at = dataStart + compressed;
  }
}

}  // namespace vq::standin
