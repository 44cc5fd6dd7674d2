/*
 * Checks a file mapping by writing through it and reading the bytes back, either from the same
 * mapping or through a new one opened on the file. The tests cover creation, size limits at the
 * end of the file, dropping pages, failures and moves. A mapping is given up by Release, by its
 * destructor or when another is moved into it, and the tests do this before they inspect the file
 * again.
 */
#include "platform/mapped_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "temp_folder.h"

namespace vq {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

std::string ReadBack(const fs::path& file, std::uint64_t offset, std::size_t length) {
  MappedFile map = MappedFile::OpenExisting(file);
  std::string bytes(length, '\0');
  // ReadAt returns fewer bytes at the end of the file: with 5000 bytes, offset 4990 and length 20
  // it gives 10.
  bytes.resize(map.ReadAt(offset, bytes.data(), length));
  return bytes;
}

// A folder and a file with Polish letters: the path reaches the system as
// its own characters.
TEST(MappedFile, MapsAFileUnderANonAsciiFolder) {
  TempFolder tmp;
  const fs::path folder = tmp / fs::path(u8"Zażółć gęślą");
  fs::create_directories(folder);
  const fs::path file = folder / fs::path(u8"dane.db");
  {
    MappedFile map = MappedFile::Create(file, 5000);
    EXPECT_EQ(map.Size(), 5000u);
    // The word takes 10 bytes in UTF-8, of which 8 are written, at 4990 to 4997. The last two
    // bytes of the file stay zero, as the read below expects.
    EXPECT_EQ(map.WriteAt(4990, "końcówka", 8), 8u);
  }
  EXPECT_EQ(fs::file_size(file), 5000u);
  EXPECT_EQ(ReadBack(file, 4990, 20), std::string("końcówka", 8) + std::string(2, '\0'));
}

// Dropping pages lets go of memory, not of data: every byte written before
// reads back after, from this mapping and from a new one.
TEST(MappedFile, DroppedPagesKeepTheirBytes) {
  TempFolder tmp;
  const fs::path file = tmp / "store.db";
  constexpr std::uint64_t kSize = 1 << 20;
  MappedFile map = MappedFile::Create(file, kSize);
  std::vector<char> pattern(kSize);
  // i * 7 alone would be the same in all 4096-byte pages; adding i / 4096 gives each of the 256
  // pages its own bytes, so swapped pages show.
  for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>(i * 7 + i / 4096);
  ASSERT_EQ(map.WriteAt(0, pattern.data(), pattern.size()), kSize);
  map.DropPages(0, kSize);
  map.DropPages(100, 70000);        // ragged ends
  map.DropPages(kSize - 10, 1000);  // past the end
  std::vector<char> back(kSize);
  ASSERT_EQ(map.ReadAt(0, back.data(), back.size()), kSize);
  EXPECT_EQ(std::memcmp(back.data(), pattern.data(), kSize), 0);
  map.Release();
  EXPECT_EQ(ReadBack(file, 123456, 64), std::string(pattern.data() + 123456, 64));
}

TEST(MappedFile, CreateReplacesAnOlderFile) {
  TempFolder tmp;
  const fs::path file = tmp / "store.db";
  // The temporary mapping ends with this statement, before the file is created again.
  MappedFile::Create(file, 64).WriteAt(0, "old", 3);
  MappedFile map = MappedFile::Create(file, 32);
  char head[3] = {'x', 'x', 'x'};
  // The shorter new file must start with zeros and show nothing of "old".
  EXPECT_EQ(map.ReadAt(0, head, 3), 3u);
  EXPECT_EQ(std::string(head, 3), std::string(3, '\0'));
  EXPECT_EQ(fs::file_size(file), 32u);
}

TEST(MappedFile, MissingAndEmptyFilesThrow) {
  TempFolder tmp;
  EXPECT_THROW(MappedFile::OpenExisting(tmp / "missing.db"), std::system_error);
  EXPECT_THROW(MappedFile::Create(tmp / "no-folder" / "x.db", 10), std::system_error);
  { MappedFile::Create(tmp / "empty.db", 10); }
  // Create made a file of 10 bytes; cutting it to zero leaves nothing that could be mapped.
  fs::resize_file(tmp / "empty.db", 0);
  EXPECT_THROW(MappedFile::OpenExisting(tmp / "empty.db"), std::system_error);
}

TEST(MappedFile, AMovedMappingIsReleasedOnce) {
  TempFolder tmp;
  MappedFile a = MappedFile::Create(tmp / "a.db", 16);
  MappedFile b = MappedFile::Create(tmp / "b.db", 8);
  a.WriteAt(0, "A", 1);
  // The assignment gives up b's mapping of b.db and takes over a.db, leaving a with size 0.
  b = std::move(a);
  EXPECT_EQ(b.Size(), 16u);
  EXPECT_EQ(a.Size(), 0u);  // NOLINT(bugprone-use-after-move): a moved-from mapping is empty
  EXPECT_EQ(a.ReadAt(0, nullptr, 0), 0u);
  b.Release();
  EXPECT_EQ(ReadBack(tmp / "a.db", 0, 1), "A");
}

}  // namespace
}  // namespace vq
