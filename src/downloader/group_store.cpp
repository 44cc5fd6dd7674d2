/*
 * Converts group headers between IndexSlot values in memory and their packed form on disk.
 * EncodeHeader and DecodeHeader walk the slots and hand each 42-byte piece to EncodeSlot or
 * DecodeSlot, so those two must agree on every field offset. ReadGroupHeader loads the leading
 * bytes of a store and decodes them. The functions share no state.
 */
#include "downloader/group_store.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <vector>

namespace vq {
namespace {

// Shifting out one byte at a time gives the same layout on any host and permits unaligned offsets
// such as 34.
template <typename T>
void Put(std::byte* at, T value) {
  using U = std::make_unsigned_t<T>;
  auto u = static_cast<U>(value);
  for (std::size_t i = 0; i < sizeof(T); ++i) at[i] = static_cast<std::byte>((u >> (8 * i)) & 0xFF);
}

template <typename T>
T Get(const std::byte* at) {
  using U = std::make_unsigned_t<T>;
  U u = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) u |= static_cast<U>(std::to_integer<U>(at[i])) << (8 * i);
  return static_cast<T>(u);
}

}  // namespace

int RecordSize(std::string_view groupName) {
  return groupName == "Akcje" || groupName == "Indexy_GPW" || groupName == "NC" ? 20 : 4;
}

std::int64_t ChangePct(std::int64_t lastValue, std::int64_t prevValue) {
  if (prevValue == 0) return kNoPrevChangePct;
  // (last - prev) * 100 / prev percent, kept in ten-thousandths; exact integer
  // division so ties round to even without floating-point noise.
  std::int64_t num = (lastValue - prevValue) * 1000000;
  std::int64_t den = prevValue;
  // A positive divisor lets the remainder tests below work for either sign of prev.
  if (den < 0) {
    num = -num;
    den = -den;
  }
  std::int64_t q = num / den;
  std::int64_t r = num % den;
  // Division truncates toward zero, so a negative remainder is moved to the floor: prev 2000000
  // and last 1999999 give q 0, r -1000000, which become -1 and 1000000.
  if (r < 0) {
    r += den;
    --q;
  }
  // That tie has an odd q and goes up to 0. A last of 2000003 gives 1.5 and becomes 2.
  if (2 * r > den || (2 * r == den && (q & 1) != 0)) ++q;
  return q;
}

void EncodeSlot(const IndexSlot& s, std::span<std::byte, kSlotBytes> out) {
  std::byte* p = out.data();
  // No field covers bytes 8 to 15; this fill is what makes them zero.
  std::memset(p, 0, kSlotBytes);
  Put<std::int32_t>(p + 0, s.NRID);
  Put<std::uint16_t>(p + 4, s.FirstDate);
  Put<std::uint16_t>(p + 6, s.LastDate);
  Put<std::int64_t>(p + 16, s.LastValue);
  Put<std::int64_t>(p + 24, s.PrevValue);
  Put<std::uint16_t>(p + 32, s.PrevDate);
  Put<std::int64_t>(p + 34, s.ChangePct);
}

IndexSlot DecodeSlot(std::span<const std::byte, kSlotBytes> in) {
  const std::byte* p = in.data();
  IndexSlot s;
  s.NRID = Get<std::int32_t>(p + 0);
  s.FirstDate = Get<std::uint16_t>(p + 4);
  s.LastDate = Get<std::uint16_t>(p + 6);
  s.LastValue = Get<std::int64_t>(p + 16);
  s.PrevValue = Get<std::int64_t>(p + 24);
  s.PrevDate = Get<std::uint16_t>(p + 32);
  s.ChangePct = Get<std::int64_t>(p + 34);
  return s;
}

void EncodeHeader(const GroupHeader& header, std::span<std::byte, kHeaderBytes> out) {
  for (int k = 0; k < kHeaderSlots; ++k)
    EncodeSlot(header[k], out.subspan(k * kSlotBytes).first<kSlotBytes>());
}

GroupHeader DecodeHeader(std::span<const std::byte, kHeaderBytes> in) {
  GroupHeader header;
  for (int k = 0; k < kHeaderSlots; ++k)
    header[k] = DecodeSlot(in.subspan(k * kSlotBytes).first<kSlotBytes>());
  return header;
}

int UsedSlots(const GroupHeader& header) {
  int n = 0;
  while (n < kHeaderSlots && header[n].NRID > 0) ++n;
  return n;
}

GroupHeader ReadGroupHeader(const std::filesystem::path& storeFile) {
  std::error_code ec;
  if (!std::filesystem::exists(storeFile, ec)) return GroupHeader{};
  std::vector<std::byte> bytes(kHeaderBytes);
  // An existing empty file skips the mapping and decodes as zeros. If its size cannot be read, the
  // mapping is still tried, so the error is not taken for emptiness.
  if (std::filesystem::file_size(storeFile, ec) > 0 || ec) {
    MappedFile map = MappedFile::OpenExisting(storeFile);
    map.Read(bytes.data(), bytes.size());
  }
  return DecodeHeader(std::span<const std::byte, kHeaderBytes>(bytes.data(), kHeaderBytes));
}

}  // namespace vq
