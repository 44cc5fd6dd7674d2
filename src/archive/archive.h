#pragma once
// ZIP archives through libzip. Every archive user extracts through
// ExtractArchive, which refuses entries that would land outside the target
// folder and keeps the Unix file modes that entries store.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vq {

class Machine;

// Receives one log line (a refused entry, for example).
using ArchiveLog = std::function<void(std::string_view line)>;

struct ExtractResult {
  bool opened = false;        // the bytes were a readable archive
  std::size_t extracted = 0;  // files and folders written
  std::size_t refused = 0;    // entries skipped as unsafe
  std::size_t failed = 0;     // entries that could not be read or written
  bool Ok() const { return opened && failed == 0; }
};

// Whether an entry's stored name stays inside the folder it is extracted to
// and names the same file on every machine: not absolute, and every part
// between "/" or "\" a plain name (common/path_names.h); "." parts and
// empty ones stay where they are.
bool IsSafeEntryName(std::string_view storedName);

// Extracts every entry into a Windows folder of the machine, creating stored
// folders. Unsafe entries and symbolic links are skipped and logged; the
// others are still extracted. Each file is unpacked in chunks and written
// only once it proved whole: an entry over 1 GiB, one whose data differs
// from its declared size or CRC is a failed entry, logged by name, and an
// existing file of that name is left as it was.
ExtractResult ExtractArchive(Machine& machine, std::string_view zipBytes, std::string_view targetWinFolder,
                             const ArchiveLog& log = {});
ExtractResult ExtractArchiveFile(Machine& machine, std::string_view zipWinPath,
                                 std::string_view targetWinFolder, const ArchiveLog& log = {});
// The same into a host folder (for tools and the stand-in service).
ExtractResult ExtractArchiveToHost(std::string_view zipBytes, const std::filesystem::path& targetFolder,
                                   const ArchiveLog& log = {});

// The bytes of one entry (name compared without case); nothing when the
// archive or the entry cannot be read, or the entry is over 64 MiB, differs
// from its declared size or fails its CRC (that entry is logged by name).
std::optional<std::string> ReadArchiveEntry(std::string_view zipBytes, std::string_view entryName,
                                            const ArchiveLog& log = {});
// The bytes of the archive's first entry (packed service answers), as above.
std::optional<std::string> ReadFirstArchiveEntry(std::string_view zipBytes, const ArchiveLog& log = {});
// Stored names, in archive order; nothing when the bytes are not an archive.
std::optional<std::vector<std::string>> ListArchiveEntries(std::string_view zipBytes);

// The file type bits of the Unix mode a ZIP entry made on Unix keeps in the
// high half of its external attributes. The ZIP format fixes these values;
// not every C library defines all of them (mingw-w64 has no S_IFLNK).
inline constexpr std::uint32_t kZipUnixTypeMask = 0170000;
inline constexpr std::uint32_t kZipUnixSymlink = 0120000;
inline constexpr std::uint32_t kZipUnixFolder = 0040000;
inline constexpr std::uint32_t kZipUnixFile = 0100000;

struct ArchiveEntry {
  std::string name;  // stored as given ("dir/" for a folder)
  std::string bytes;
  std::uint32_t unixMode = 0644;  // permission bits, optionally with a file type (kZipUnix*)
  bool deflate = true;
};

// Builds an archive in memory; nothing on failure.
std::optional<std::string> BuildArchive(const std::vector<ArchiveEntry>& entries);

}  // namespace vq
