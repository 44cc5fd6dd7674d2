/*
 * Checks the binary file of a group: a header of index slots, followed by one block of day records
 * for each index. EncodeSlot and DecodeSlot fix the bytes of a slot, and DayRecordOffset and
 * GroupStoreSize fix where the blocks lie. MappedFile moves the bytes and limits each copy to the
 * mapping. ReadGroupHeader joins the two and treats a missing or empty file as a header without
 * slots.
 */
#include "downloader/group_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "temp_folder.h"

namespace vq {
namespace {

namespace fs = std::filesystem;

using test::TempFolder;

TEST(GroupStore, LayoutConstants) {
  // The header is 4096 slots of 42 bytes. Each index then has 10957 day records, which makes 43828
  // bytes with records of 4 and 219140 with records of 20. Files already written depend on these
  // numbers.
  EXPECT_EQ(kHeaderBytes, 172032u);
  EXPECT_EQ(DayRecordOffset(4, 0, 0), 172032u);
  EXPECT_EQ(DayRecordOffset(4, 0, 1), 172036u);
  EXPECT_EQ(DayRecordOffset(4, 1, 0), 172032u + 43828u);
  EXPECT_EQ(DayRecordOffset(20, 1, 0), 172032u + 219140u);
  EXPECT_EQ(DayRecordOffset(20, 2, 3), 172032u + 20u * (2 * 10957 + 3));
  EXPECT_EQ(GroupStoreSize(4, 0), 172032u);
  EXPECT_EQ(GroupStoreSize(20, 3), 172032u + 3 * 219140u);
}

TEST(GroupStore, RecordSizeByExactName) {
  for (const char* name : {"Akcje", "Indexy_GPW", "NC"}) EXPECT_EQ(RecordSize(name), 20) << name;
  // Letter case and trailing blanks matter, and a name not known exactly gets the short record.
  for (const char* name : {"akcje", "NC ", "Fundusze", "", "Indexy"}) EXPECT_EQ(RecordSize(name), 4) << name;
}

// The result is in ten-thousandths of a percent: 10500 after 10000 is 5 %, so 50000. A previous
// value of zero gives -1000000, that is -100 %, instead of a division by zero. Ties go to the even
// neighbour: 2000003 after 2000000 is 1.5 and gives 2, and 2000005 is 2.5 and also gives 2.
TEST(GroupStore, ChangePctRoundsHalfToEven) {
  struct Case {
    std::int64_t last, prev, expected;
  } cases[] = {
      {10500, 10000, 50000},
      {10000, 0, -1000000},
      {0, 0, -1000000},
      {9000, 10000, -100000},
      {0, 10000, -1000000},
      {10001, 30000, -666633},
      {20000, 30000, -333333},
      // 1/3 % and 2/3 % round to the nearest ten-thousandth
      {30001, 30000, 33},
      {30002, 30000, 67},
      // exact ties: 0.00005 % steps
      {2000001, 2000000, 0},
      {2000003, 2000000, 2},
      {2000005, 2000000, 2},
      {1999999, 2000000, 0},
      {1999997, 2000000, -2},
  };
  for (const auto& c : cases) EXPECT_EQ(ChangePct(c.last, c.prev), c.expected) << c.last << " " << c.prev;
}

TEST(GroupStore, SlotBytesAtTheirOffsets) {
  IndexSlot s;
  s.NRID = 0x01020304;
  s.FirstDate = 0x1112;
  s.LastDate = 0x2122;
  s.LastValue = 0x3132333435363738;
  s.PrevValue = -2;
  s.PrevDate = 0x4142;
  s.ChangePct = -1000000;
  std::array<std::byte, kSlotBytes> bytes;
  // The filler shows whether EncodeSlot really writes the reserved bytes 8 to 15 as zero instead
  // of leaving them alone.
  bytes.fill(std::byte{0xEE});
  EncodeSlot(s, bytes);
  const auto at = [&](std::size_t i) { return std::to_integer<int>(bytes[i]); };
  // Numbers are stored with the low byte first.
  EXPECT_EQ(at(0), 0x04);
  EXPECT_EQ(at(3), 0x01);
  EXPECT_EQ(at(4), 0x12);
  EXPECT_EQ(at(6), 0x22);
  for (std::size_t i = 8; i < 16; ++i) EXPECT_EQ(at(i), 0) << "reserved " << i;
  EXPECT_EQ(at(16), 0x38);
  EXPECT_EQ(at(23), 0x31);
  EXPECT_EQ(at(24), 0xFE);
  EXPECT_EQ(at(31), 0xFF);
  EXPECT_EQ(at(32), 0x42);
  std::int64_t change;
  // Offset 34 is not a multiple of 8, so the value is copied out and not read through a pointer.
  std::memcpy(&change, bytes.data() + 34, 8);
  EXPECT_EQ(change, -1000000);
  EXPECT_EQ(DecodeSlot(bytes), s);
}

TEST(GroupStore, UsedSlotsStopAtFirstNonPositive) {
  GroupHeader h{};
  EXPECT_EQ(UsedSlots(h), 0);
  h[0].NRID = 5;
  h[1].NRID = 7;
  h[2].NRID = -1;
  h[3].NRID = 9;
  // The count ends at the -1 in slot 2, so the used slot 3 behind it is not counted.
  EXPECT_EQ(UsedSlots(h), 2);
  for (auto& s : h) s.NRID = 3;
  EXPECT_EQ(UsedSlots(h), kHeaderSlots);
}

TEST(MappedFile, CopiesAreClampedToTheMapping) {
  TempFolder tmp;
  const fs::path file = tmp.path() / "m.bin";
  MappedFile map = MappedFile::Create(file, 10);
  EXPECT_EQ(fs::file_size(file), 10u);
  const char data[] = "abcdefgh";
  map.Seek(6);
  // Four of the eight bytes fit between position 6 and the end at 10, and the return value reports
  // that.
  EXPECT_EQ(map.Write(data, 8), 4u);
  EXPECT_EQ(map.Position(), 10u);
  map.Seek(1000);
  EXPECT_EQ(map.Position(), 10u);
  EXPECT_EQ(map.Write(data, 1), 0u);
  EXPECT_EQ(map.WriteAt(11, data, 1), 0u);
  char back[16] = {};
  map.Seek(4);
  EXPECT_EQ(map.Read(back, 16), 6u);
  // Bytes 4 and 5 were never written and are zero in a new file; "abcd" follows from position 6.
  EXPECT_EQ(std::string(back, 6), std::string("\0\0abcd", 6));
  map.ZeroRange(7, 100);
  EXPECT_EQ(map.ReadAt(6, back, 4), 4u);
  // Zeroing starts at 7 and stops at the end of the mapping, so the "a" at 6 stays.
  EXPECT_EQ(std::string(back, 4), std::string("a\0\0\0", 4));
  map.Release();
  EXPECT_EQ(fs::file_size(file), 10u);
}

TEST(ReadGroupHeader, MissingEmptyShortAndFullFiles) {
  TempFolder tmp;
  EXPECT_EQ(UsedSlots(ReadGroupHeader(tmp.path() / "none.db")), 0);

  std::ofstream(tmp.path() / "empty.db").close();
  // The system refuses to map zero bytes, so an empty file must not reach the mapping and reads
  // like a missing one.
  EXPECT_EQ(UsedSlots(ReadGroupHeader(tmp.path() / "empty.db")), 0);

  IndexSlot slot;
  slot.NRID = 1234;
  slot.FirstDate = 32874;
  slot.LastDate = 32875;
  slot.LastValue = 10500;
  std::array<std::byte, kSlotBytes> bytes;
  EncodeSlot(slot, bytes);
  {
    std::ofstream shortFile(tmp.path() / "short.db", std::ios::binary);
    // Thirty bytes hold the fields up to LastValue whole, but just six of the eight bytes of
    // PrevValue.
    shortFile.write(reinterpret_cast<const char*>(bytes.data()), 30);  // cut inside slot 0
  }
  const GroupHeader shortHeader = ReadGroupHeader(tmp.path() / "short.db");
  EXPECT_EQ(shortHeader[0].NRID, 1234);
  EXPECT_EQ(shortHeader[0].PrevValue, 0);
  EXPECT_EQ(fs::file_size(tmp.path() / "short.db"), 30u) << "a read never grows the file";

  GroupHeader full{};
  full[0] = slot;
  // The last slot lies far behind the first empty one, so the comparison below shows that reading
  // does not stop where UsedSlots does.
  full[4095].NRID = 77;
  {
    // The 100 bytes after the header stand for day records and must not disturb the reading.
    MappedFile map = MappedFile::Create(tmp.path() / "full.db", kHeaderBytes + 100);
    std::vector<std::byte> encoded(kHeaderBytes);
    EncodeHeader(full, std::span<std::byte, kHeaderBytes>(encoded.data(), kHeaderBytes));
    map.Write(encoded.data(), encoded.size());
  }
  EXPECT_EQ(ReadGroupHeader(tmp.path() / "full.db"), full);
}

TEST(ReadGroupHeader, UnmappableFileFails) {
  TempFolder tmp;
  fs::create_directories(tmp.path() / "dir.db");
  // Unlike a missing file, a path that exists but cannot be mapped is an error; an empty header
  // would make it look like a group without data.
  EXPECT_THROW(ReadGroupHeader(tmp.path() / "dir.db"), std::system_error);
}

}  // namespace
}  // namespace vq
