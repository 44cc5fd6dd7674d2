#pragma once
// Builds a group data store from a data archive held in memory: one header
// slot and one day-record block per archive entry, the header written last.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "downloader/group_store.h"

namespace vq {

// The two cuts of an entry name that give the instrument number:
// "x/1234.dat", "x/y/1234.dat" and "1234.bin" give 1234, "x/y/z/1234.dat" 0.
struct EntryName {
  std::string namePart;
  std::string numberText;
  std::int32_t nrid = 0;
};
EntryName CutEntryName(std::string_view entryName);

// Decimal text of a fixed-point value (four implied decimals) in the shortest
// general form, with the given decimal separator: 105000 -> "10,5".
std::string FixedPointText(std::int64_t value, std::string_view decimalSeparator);

struct StoreBuildLog {
  std::function<void(std::string_view)> detail;   // detail lines (also the FILE MAPING lines)
  std::function<void(std::string_view)> failure;  // the message of the failure that ended the build
};

// A group's store is built by two threads at most unless asked otherwise: on
// a group of a few dozen entries more threads gain little time, and each
// costs its start, its own archive reader and page-fault contention on the
// shared mapping.
inline constexpr unsigned kDefaultBuildThreads = 2;

struct StoreBuildOptions {
  std::string decimalSeparator = ".";
  // Worker threads unpacking entries; 0 picks kDefaultBuildThreads (fewer on
  // fewer cores).
  unsigned threads = 0;
};

// Creates `storeFile` (replacing it), maps it at its final size and writes
// every entry's day records and the header. `header` receives the slots.
// On a failure at entry k, slots 0..k are kept (slot k with what was read),
// the blocks after k stay zero, and the result is false.
bool BuildGroupStore(const std::filesystem::path& storeFile, int recordSize,
                     std::span<const std::byte> archive, GroupHeader& header, const StoreBuildLog& log,
                     const StoreBuildOptions& options = {});

}  // namespace vq
