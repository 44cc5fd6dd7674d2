/*
 * Unpacks zip archives held in memory into a folder, reads or lists their entries, and builds new
 * archives, all through libzip. Both kinds of extraction share one loop, ExtractWith, which vets
 * each entry's name and type and then asks an ExtractSink for folders and file paths; the sink
 * alone knows whether the target is a Machine's Windows path or a host folder, and it refuses
 * places outside that target. Contents are proved readable and within a size limit before a file
 * is opened for writing. A bad entry is counted and the loop goes on, so callers must look at the
 * counters as well as at the opened flag.
 */
#include "archive/archive.h"

#include <zip.h>

#include <fstream>
#include <memory>

#include "archive/zip_entry.h"
#include "common/path_names.h"
#include "platform/machine.h"

namespace vq {

namespace {

// Opens the archive over the caller's bytes without copying them (the 0 means libzip does not free
// them), so the view must outlive the returned pointer. Returns null if the bytes cannot be opened
// as a zip.
ZipPtr OpenFromMemory(std::string_view bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_error_fini(&error);
  if (source == nullptr) return nullptr;
  zip_error_init(&error);
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  zip_error_fini(&error);
  if (archive == nullptr) zip_source_free(source);  // on success the archive owns it
  return ZipPtr(archive);
}

// Cuts at both kinds of slash and drops empty and "." parts: "docs\a/./b.txt" gives docs, a,
// b.txt. It also drops a leading slash and passes ".." through unchanged, so IsSafeEntryName must
// have accepted the name first.
std::vector<std::string> SplitPath(std::string_view name) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : name) {
    if (c == '/' || c == '\\') {
      if (!current.empty() && current != ".") parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty() && current != ".") parts.push_back(current);
  return parts;
}

// Entries are never trusted for their size: a few bytes may claim gigabytes.
constexpr std::uint64_t kMaxEntryInMemory = 64ull << 20;
// The limits are 64 MiB for an entry held in memory and 1 GiB for one streamed to disk.
constexpr std::uint64_t kMaxEntryOnDisk = 1ull << 30;
const std::string kBadEntryLine = "Nie rozpakowałem uszkodzonej lub zbyt dużej pozycji archiwum : ";

void LogBadEntry(const ArchiveLog& log, zip_t* archive, zip_uint64_t index) {
  if (!log) return;
  const char* name = zip_get_name(archive, index, 0);
  log(kBadEntryLine + std::string(name != nullptr ? name : ""));
}

// Returns the whole entry or nothing: bytes gathered before a failure are thrown away and the
// entry's name is logged.
std::optional<std::string> ReadEntry(zip_t* archive, zip_uint64_t index, const ArchiveLog& log) {
  std::string bytes;  // grows with what was read, never with what the entry claims
  const bool read =
      StreamEntry(archive, index, kMaxEntryInMemory, [&bytes](const char* data, std::size_t size) {
        bytes.append(data, size);
        return true;
      }).Ok();
  if (!read) {
    LogBadEntry(log, archive, index);
    return std::nullopt;
  }
  return bytes;
}

// Where extraction writes: folders by components, files by host path.
struct ExtractSink {
  // Makes the folder named by all the parts, parents included, and returns false if any step is
  // refused. ExtractWith calls it for a file's parent before it asks hostFile for the file.
  std::function<bool(const std::vector<std::string>& parts)> makeFolders;
  // An empty result means the file must not be written.
  std::function<std::optional<std::filesystem::path>(const std::vector<std::string>& parts)> hostFile;
};

// Both failures count as failed in the result, but only BadEntry is logged as a damaged or
// oversized entry.
enum class EntryWrite { Written, BadEntry, WriteFailed };

// The entry is unpacked twice: once to prove it whole (size, bound, CRC)
// without touching the file, then into the file, so a bad entry leaves an
// existing file as it was.
EntryWrite WriteEntryToHostFile(zip_t* archive, zip_uint64_t index, const std::filesystem::path& path,
                                std::uint64_t claimedSize) {
  // An entry that fits in memory is unpacked once, proved there, then written.
  if (claimedSize <= kMaxEntryInMemory) {
    std::string bytes;
    // The claimed size is used only as a hint, and the test above caps it at 64 MiB; the limit
    // given to StreamEntry is what bounds the real data.
    bytes.reserve(static_cast<std::size_t>(claimedSize));
    if (!StreamEntry(archive, index, kMaxEntryInMemory, [&bytes](const char* data, std::size_t size) {
           bytes.append(data, size);
           return true;
         }).Ok())
      return EntryWrite::BadEntry;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return EntryWrite::WriteFailed;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing first flushes the buffer, so a write that fails only at the end, on a full disk for
    // example, still shows in the stream's state.
    out.close();
    return out ? EntryWrite::Written : EntryWrite::WriteFailed;
  }
  // First pass: the data is thrown away and the target is not yet opened, because opening it with
  // trunc would already empty an existing file.
  if (!StreamEntry(archive, index, kMaxEntryOnDisk, [](const char*, std::size_t) { return true; }).Ok())
    return EntryWrite::BadEntry;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return EntryWrite::WriteFailed;
  // Second pass, now into the file. The entry has just been read whole, so a failure here is
  // reported as WriteFailed and not as BadEntry.
  const bool read = StreamEntry(archive, index, kMaxEntryOnDisk, [&out](const char* data, std::size_t size) {
                      out.write(data, static_cast<std::streamsize>(size));
                      return static_cast<bool>(out);
                    }).Ok();
  out.close();
  if (!read || !out) return EntryWrite::WriteFailed;
  return EntryWrite::Written;
}

// Handles entries in stored order and does not stop at a failure. Each entry adds one to
// extracted, failed or refused, except one that names the archive root, such as "./", which adds
// to none. If the archive cannot be opened, opened stays false and the counters are left as they
// were made.
ExtractResult ExtractWith(std::string_view zipBytes, const ExtractSink& sink, const ArchiveLog& log) {
  ExtractResult result;
  ZipPtr archive = OpenFromMemory(zipBytes);
  if (!archive) return result;
  result.opened = true;
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive.get(), index, 0, &stat) != 0 || stat.name == nullptr) {
      ++result.failed;
      continue;
    }
    const std::string name = stat.name;
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    std::uint32_t mode = 0;
    // Only entries marked as made on Unix carry a mode. For others it stays 0, so the link test,
    // the folder test by type and the permissions step below have no effect on them.
    if (zip_file_get_external_attributes(archive.get(), index, 0, &opsys, &attributes) == 0 &&
        opsys == ZIP_OPSYS_UNIX) {
      // The Unix mode sits in the upper 16 bits: 0x81A40000 gives 0x81A4, octal 100644, a regular
      // file with permissions 0644.
      mode = attributes >> 16;
    }
    // This has to come before SplitPath, which would quietly turn "/etc/x" into etc, x.
    if (!IsSafeEntryName(name)) {
      ++result.refused;
      if (log) log("Pominąłem pozycję archiwum spoza katalogu : " + name);
      continue;
    }
    // A link's content is its target path; without this test that text would be written out as an
    // ordinary file.
    if ((mode & kZipUnixTypeMask) == kZipUnixSymlink) {
      ++result.refused;
      if (log) log("Pominąłem dowiązanie w archiwum : " + name);
      continue;
    }
    const std::vector<std::string> parts = SplitPath(name);
    if (parts.empty()) continue;  // the archive root itself
    // A closing slash of either kind or the Unix type marks a folder. back() needs a non-empty
    // name, which IsSafeEntryName has ensured.
    const bool isFolder =
        name.back() == '/' || name.back() == '\\' || (mode & kZipUnixTypeMask) == kZipUnixFolder;
    if (isFolder) {
      if (sink.makeFolders(parts)) {
        ++result.extracted;
      } else {
        ++result.failed;
      }
      continue;
    }
    // An archive may hold "dir/b.txt" with no entry for "dir/", so the parent folders are made
    // from the file's own name.
    const std::vector<std::string> parent(parts.begin(), parts.end() - 1);
    std::optional<std::filesystem::path> host;
    if (parent.empty() || sink.makeFolders(parent)) host = sink.hostFile(parts);
    // When the archive gives no size, 1 GiB is passed instead; being above the memory limit, it
    // selects the two-pass route that streams to disk.
    const EntryWrite written =
        host ? WriteEntryToHostFile(archive.get(), index, *host,
                                    (stat.valid & ZIP_STAT_SIZE) != 0 ? stat.size : kMaxEntryOnDisk)
             : EntryWrite::WriteFailed;
    if (written != EntryWrite::Written) {
      ++result.failed;
      if (written == EntryWrite::BadEntry && log) log(kBadEntryLine + name);
      continue;
    }
    const std::uint32_t permissions = mode & 0777;  // set-id bits are never kept
    // Zero means no mode was stored, and applying it would take away all access to the file. An
    // error in setting permissions is ignored, and the entry still counts as extracted.
    if (permissions != 0) {
      std::error_code ec;
      std::filesystem::permissions(*host, static_cast<std::filesystem::perms>(permissions), ec);
    }
    ++result.extracted;
  }
  return result;
}

// Compares whole components, so "/r/ab" is not within "/r/a", while a folder is within itself. The
// test is purely textual: it follows no links, and sees them only as far as the caller's path has
// already resolved them.
bool IsWithin(const std::filesystem::path& path, const std::filesystem::path& folder) {
  const auto p = path.lexically_normal();
  const auto f = folder.lexically_normal();
  auto pi = p.begin();
  for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
    if (fi->empty()) continue;  // trailing separator
    if (pi == p.end() || *pi != *fi) return false;
  }
  return true;
}

std::string WithBackslash(std::string_view folder) {
  std::string text(folder);
  if (text.empty() || (text.back() != '\\' && text.back() != '/')) text += '\\';
  return text;
}

// Joins the first count parts, which must not exceed parts.size(). The base has to end in a
// separator, as WithBackslash ensures, since none is added before the first part: "C:\A\" with x,
// y, z and count 2 gives "C:\A\x\y".
std::string JoinWin(const std::string& base, const std::vector<std::string>& parts, std::size_t count) {
  std::string path = base;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) path += '\\';
    path += parts[i];
  }
  return path;
}

}  // namespace

bool IsSafeEntryName(std::string_view storedName) {
  if (storedName.empty()) return false;
  if (storedName.front() == '/' || storedName.front() == '\\') return false;
  std::size_t start = 0;
  // Runs one step past the end so that the last part is checked too. For "dir/b.txt" (9
  // characters) the stop at 3 checks "dir" and the stop at 9 checks "b.txt".
  for (std::size_t i = 0; i <= storedName.size(); ++i) {
    if (i < storedName.size() && storedName[i] != '/' && storedName[i] != '\\') continue;
    const std::string_view part = storedName.substr(start, i - start);
    start = i + 1;
    // An empty part (a folder's closing "/", "a//b") and "." stay in the same folder.
    if (part.empty() || part == ".") continue;
    if (!IsPlainName(part)) return false;
  }
  return true;
}

ExtractResult ExtractArchive(Machine& machine, std::string_view zipBytes, std::string_view targetWinFolder,
                             const ArchiveLog& log) {
  const std::string base = WithBackslash(targetWinFolder);
  std::filesystem::path hostBase;
  try {
    if (!machine.FolderExists(base)) machine.CreateFolder(base);
    hostBase = machine.HostPath(base);
  } catch (const std::exception&) {
    // The target could not be prepared, so nothing is unpacked. The archive is still opened once,
    // so that the caller can tell an unreadable zip (opened false) from an unusable target (opened
    // true, one failure).
    ExtractResult refused;
    refused.opened = ListArchiveEntries(zipBytes).has_value();
    refused.failed = refused.opened ? 1 : 0;
    return refused;
  }
  ExtractSink sink;
  sink.makeFolders = [&](const std::vector<std::string>& parts) {
    try {
      // Goes from the outermost folder inwards, base\x and then base\x\y, because each level must
      // be checked and present before the next is made in it.
      for (std::size_t n = 1; n <= parts.size(); ++n) {
        const std::string folder = JoinWin(base, parts, n);
        // A folder that leads elsewhere (a planted link) is refused before
        // anything is looked up inside it.
        if (!IsWithin(machine.HostPath(folder), hostBase)) return false;
        if (!machine.FolderExists(folder) && !machine.CreateFolder(folder)) return false;
      }
      return true;
    } catch (const std::exception&) {
      return false;
    }
  };
  sink.hostFile = [&](const std::vector<std::string>& parts) -> std::optional<std::filesystem::path> {
    try {
      std::filesystem::path host = machine.HostPath(JoinWin(base, parts, parts.size()));
      // The parents have passed this test already; it is repeated for the file because its own
      // name may map to a place outside the target.
      if (!IsWithin(host, hostBase)) return std::nullopt;
      return host;
    } catch (const std::exception&) {
      return std::nullopt;
    }
  };
  return ExtractWith(zipBytes, sink, log);
}

// Loads the whole zip into memory first. A file that is missing or cannot be read gives the same
// empty result as one that is not an archive.
ExtractResult ExtractArchiveFile(Machine& machine, std::string_view zipWinPath,
                                 std::string_view targetWinFolder, const ArchiveLog& log) {
  std::string bytes;
  try {
    // Opening at the end (ate) makes tellg return the file's size; the read then starts again from
    // the beginning.
    std::ifstream in(machine.HostPath(zipWinPath), std::ios::binary | std::ios::ate);
    if (!in) return {};
    // Read in one piece: character by character the copy costs more than the unpacking.
    const std::streamoff size = in.tellg();
    if (size < 0) return {};
    bytes.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(bytes.data(), size)) return {};
  } catch (const std::exception&) {
    return {};
  }
  return ExtractArchive(machine, bytes, targetWinFolder, log);
}

ExtractResult ExtractArchiveToHost(std::string_view zipBytes, const std::filesystem::path& targetFolder,
                                   const ArchiveLog& log) {
  std::error_code ec;
  std::filesystem::create_directories(targetFolder, ec);
  // Links in the target path itself are resolved here once, so the per-component checks below
  // concern only what lies inside it.
  const std::filesystem::path base = std::filesystem::weakly_canonical(targetFolder, ec);
  ExtractSink sink;
  sink.makeFolders = [&](const std::vector<std::string>& parts) {
    // One component at a time, each a real folder before the next is made in
    // it: a symbolic link already in the tree must not lead folders elsewhere.
    std::filesystem::path folder = base;
    for (const std::string& part : parts) {
      folder /= part;
      std::error_code ec;
      // create_directory returns true only for a folder it has just made. False covers both an
      // existing entry and an error, so symlink_status, which does not follow links, decides
      // whether a real folder stands there.
      if (std::filesystem::create_directory(folder, ec)) continue;
      if (std::filesystem::symlink_status(folder, ec).type() != std::filesystem::file_type::directory)
        return false;
    }
    return true;
  };
  sink.hostFile = [&](const std::vector<std::string>& parts) -> std::optional<std::filesystem::path> {
    std::filesystem::path file = base;
    for (const std::string& part : parts) file /= part;
    std::error_code linkError;
    // Opening a link for writing would overwrite the file it points to. A file that does not exist
    // yet is not a link, so the error code needs no check.
    if (std::filesystem::is_symlink(file, linkError)) return std::nullopt;
    return file;
  };
  return ExtractWith(zipBytes, sink, log);
}

// Finds the entry by its full stored path, ignoring case. The result is empty for an unreadable
// archive, an unknown name or a bad entry; only the last of these is logged.
std::optional<std::string> ReadArchiveEntry(std::string_view zipBytes, std::string_view entryName,
                                            const ArchiveLog& log) {
  ZipPtr archive = OpenFromMemory(zipBytes);
  if (!archive) return std::nullopt;
  const std::string name(entryName);
  const zip_int64_t index = zip_name_locate(archive.get(), name.c_str(), ZIP_FL_NOCASE);
  if (index < 0) return std::nullopt;
  return ReadEntry(archive.get(), static_cast<zip_uint64_t>(index), log);
}

// Takes the entry at index 0 whatever its name; an archive without entries gives an empty result.
std::optional<std::string> ReadFirstArchiveEntry(std::string_view zipBytes, const ArchiveLog& log) {
  ZipPtr archive = OpenFromMemory(zipBytes);
  if (!archive || zip_get_num_entries(archive.get(), 0) < 1) return std::nullopt;
  return ReadEntry(archive.get(), 0, log);
}

std::optional<std::vector<std::string>> ListArchiveEntries(std::string_view zipBytes) {
  ZipPtr archive = OpenFromMemory(zipBytes);
  if (!archive) return std::nullopt;
  std::vector<std::string> names;
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), 0);
    // An entry without a readable name becomes an empty string, so positions in the list still
    // match the archive's indices.
    names.emplace_back(name != nullptr ? name : "");
  }
  return names;
}

// Builds the archive in memory and returns its bytes, or nothing if any entry cannot be added. The
// entries must stay unchanged during the call, because libzip reads their bytes only in zip_close.
std::optional<std::string> BuildArchive(const std::vector<ArchiveEntry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_error_fini(&error);
  if (buffer == nullptr) return std::nullopt;
  zip_error_init(&error);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  zip_error_fini(&error);
  if (archive == nullptr) {
    zip_source_free(buffer);
    return std::nullopt;
  }
  // Closing or discarding the archive gives up one reference to the buffer; this extra one keeps
  // it alive and is released by zip_source_free on both ways out.
  zip_source_keep(buffer);  // read the bytes back after zip_close
  bool ok = true;
  for (const ArchiveEntry& entry : entries) {
    const bool folder = !entry.name.empty() && entry.name.back() == '/';
    zip_int64_t index = -1;
    if (folder) {
      // zip_dir_add puts the closing slash back itself. Without an overwrite flag, a folder listed
      // twice fails the whole build.
      index = zip_dir_add(archive, entry.name.substr(0, entry.name.size() - 1).c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      zip_source_t* data = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
      if (data != nullptr) {
        // ZIP_FL_OVERWRITE lets a later file replace an earlier one of the same name. On success
        // the archive owns data; on failure it is still ours to free.
        index = zip_file_add(archive, entry.name.c_str(), data, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) zip_source_free(data);
      }
    }
    if (index < 0) {
      ok = false;
      break;
    }
    const auto at = static_cast<zip_uint64_t>(index);
    const std::uint32_t storedType = entry.unixMode & kZipUnixTypeMask;
    // A type given in unixMode wins; otherwise it follows from the name, so a bare 0644 is stored
    // as a regular file and the same mode on "dir/" as a folder.
    const std::uint32_t type = storedType != 0 ? storedType : (folder ? kZipUnixFolder : kZipUnixFile);
    if (!folder) zip_set_file_compression(archive, at, entry.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX, (type | (entry.unixMode & 07777)) << 16);
  }
  // A successful zip_close also frees the archive, so zip_discard is right only on the failure
  // path.
  if (!ok || zip_close(archive) != 0) {
    zip_discard(archive);
    zip_source_free(buffer);
    return std::nullopt;
  }
  std::optional<std::string> bytes;
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_source_stat(buffer, &stat) == 0 && zip_source_open(buffer) == 0) {
    std::string out(static_cast<std::size_t>(stat.size), '\0');
    // Only a complete read counts; a short one leaves the result empty.
    if (zip_source_read(buffer, out.data(), stat.size) == static_cast<zip_int64_t>(stat.size)) bytes = out;
    zip_source_close(buffer);
  }
  zip_source_free(buffer);
  return bytes;
}

}  // namespace vq
