/*
 * Writes a small three-entry archive with ZipWriter and reads it back through the archive code and
 * through libzip. One helper builds that archive in memory for all the tests, so its entry order,
 * sizes and modes are what the expectations count on. The tests cover content and modes, identical
 * output in memory and on disk, and damage limited to one chosen entry.
 */
#include "zip_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include "archive/archive.h"
#include "temp_folder.h"

namespace vq::standin {
namespace {

std::string TwoEntryArchive() {
  ZipWriter zip = ZipWriter::InMemory();
  zip.Add("bin/tool.exe", std::string(5000, 'x'), 0755);
  zip.AddProduced("data/1.dat", [] { return std::string(3000, 'y'); });
  zip.Add("plain.txt", "stored as is", 0644, false);
  return zip.Finish();
}

TEST(StandinZipWriter, EntriesKeepOrderBytesAndUnixModes) {
  const std::string bytes = TwoEntryArchive();
  EXPECT_EQ(ListArchiveEntries(bytes), (std::vector<std::string>{"bin/tool.exe", "data/1.dat", "plain.txt"}));
  EXPECT_EQ(ReadArchiveEntry(bytes, "data/1.dat"), std::string(3000, 'y'));
  EXPECT_EQ(ReadArchiveEntry(bytes, "plain.txt"), "stored as is");

  vq::test::TempFolder dir;
  const ExtractResult r = ExtractArchiveToHost(bytes, dir.path());
  ASSERT_TRUE(r.Ok());
  struct stat st {};
  ASSERT_EQ(stat((dir.path() / "bin/tool.exe").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  ASSERT_EQ(stat((dir.path() / "plain.txt").c_str(), &st), 0);
  // plain.txt was added with 0644, so none of the three execute bits in 0111 may be set.
  EXPECT_EQ(st.st_mode & 0111, 0u);
}

TEST(StandinZipWriter, SameInputGivesSameBytesAlsoOnDisk) {
  const std::string a = TwoEntryArchive();
  EXPECT_EQ(a, TwoEntryArchive());
  vq::test::TempFolder dir;
  ZipWriter file = ZipWriter::ToFile(dir.path() / "x.zip");
  file.Add("bin/tool.exe", std::string(5000, 'x'), 0755);
  file.AddProduced("data/1.dat", [] { return std::string(3000, 'y'); });
  file.Add("plain.txt", "stored as is", 0644, false);
  EXPECT_TRUE(file.Finish().empty());
  std::FILE* f = std::fopen((dir.path() / "x.zip").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // The buffer is 16 bytes longer than the expected archive, so extra bytes at the end of the file
  // make the strings differ instead of being cut off.
  std::string onDisk(a.size() + 16, '\0');
  onDisk.resize(std::fread(onDisk.data(), 1, onDisk.size(), f));
  std::fclose(f);
  EXPECT_EQ(onDisk, a);
}

// Reads an entry to its end, where libzip checks the CRC.
bool EntryReadsClean(const std::string& zipBytes, zip_uint64_t index) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* src = zip_source_buffer_create(zipBytes.data(), zipBytes.size(), 0, &error);
  zip_t* archive = src ? zip_open_from_source(src, ZIP_RDONLY, &error) : nullptr;
  zip_error_fini(&error);
  if (archive == nullptr) {
    // zip_open_from_source takes over the source only when it succeeds, so after a failure it must
    // be freed here.
    if (src) zip_source_free(src);
    return false;
  }
  bool ok = false;
  if (zip_file_t* file = zip_fopen_index(archive, index, 0)) {
    char buf[4096];
    zip_int64_t n;
    while ((n = zip_fread(file, buf, sizeof buf)) > 0) {
    }
    // zip_fread gives 0 at the end of the entry and a negative value on an error such as a CRC
    // mismatch.
    ok = n == 0;
    zip_fclose(file);
  }
  zip_discard(archive);
  return ok;
}

TEST(StandinZipWriter, CorruptEntryFailsOnlyThatEntry) {
  for (std::size_t k = 0; k < 3; ++k) {
    std::string bytes = TwoEntryArchive();
    ASSERT_TRUE(CorruptZipEntry(bytes, k));
    const auto names = ListArchiveEntries(bytes);
    ASSERT_TRUE(names.has_value());
    // With k = 1, entries 0 and 2 must still read to their end and entry 1 must not.
    for (std::size_t i = 0; i < names->size(); ++i)
      EXPECT_EQ(EntryReadsClean(bytes, i), i != k) << "entry " << i << " corrupting " << k;
  }
  std::string bytes = TwoEntryArchive();
  EXPECT_FALSE(CorruptZipEntry(bytes, 3));
  std::string notZip = "not an archive at all, long enough for a header";
  EXPECT_FALSE(CorruptZipEntry(notZip, 0));
}

}  // namespace
}  // namespace vq::standin
