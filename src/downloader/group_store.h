#pragma once
// The group data store "data.db": a header of 4096 instrument slots followed
// by one block per instrument with a record for every day 1990-01-01 to
// 2019-12-31. Little-endian, packed.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "platform/mapped_file.h"

namespace vq {

inline constexpr int kHeaderSlots = 4096;
inline constexpr std::size_t kSlotBytes = 42;
inline constexpr std::size_t kHeaderBytes = kHeaderSlots * kSlotBytes;  // 172032
inline constexpr int kDaysPerBlock = 10957;
inline constexpr std::int64_t kNoPrevChangePct = -1000000;  // -100.0000 %

struct IndexSlot {
  std::int32_t NRID = 0;
  std::uint16_t FirstDate = 0;
  std::uint16_t LastDate = 0;
  std::int64_t LastValue = 0;
  std::int64_t PrevValue = 0;
  std::uint16_t PrevDate = 0;
  std::int64_t ChangePct = 0;
  bool operator==(const IndexSlot&) const = default;
};

using GroupHeader = std::array<IndexSlot, kHeaderSlots>;

// 20 for "Akcje", "Indexy_GPW" and "NC" (exact case), 4 for every other group.
int RecordSize(std::string_view groupName);

// Offset of the day record of instrument block `slot` at `dayIndex` (day number - 32874).
constexpr std::uint64_t DayRecordOffset(int recordSize, int slot, int dayIndex) {
  return kHeaderBytes + static_cast<std::uint64_t>(recordSize) *
                            (static_cast<std::uint64_t>(slot) * kDaysPerBlock + dayIndex);
}

constexpr std::uint64_t GroupStoreSize(int recordSize, int instruments) {
  return DayRecordOffset(recordSize, instruments, 0);
}

// Percent change from prev to last in ten-thousandths, rounded half to even;
// -1000000 when prev is 0.
std::int64_t ChangePct(std::int64_t lastValue, std::int64_t prevValue);

void EncodeSlot(const IndexSlot& slot, std::span<std::byte, kSlotBytes> out);
IndexSlot DecodeSlot(std::span<const std::byte, kSlotBytes> in);
void EncodeHeader(const GroupHeader& header, std::span<std::byte, kHeaderBytes> out);
GroupHeader DecodeHeader(std::span<const std::byte, kHeaderBytes> in);

// Used slots run from slot 0 to the first NRID <= 0.
int UsedSlots(const GroupHeader& header);

// The header of a group's store. An all-zero header when the file does not
// exist; a file shorter than the header reads as zeros past its end. Throws
// std::system_error when the file exists but cannot be mapped.
GroupHeader ReadGroupHeader(const std::filesystem::path& storeFile);

}  // namespace vq
