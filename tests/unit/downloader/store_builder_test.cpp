/*
 * Builds group stores from zip archives made in memory and compares the store file, the filled
 * header and the log lines. A store is a 172032-byte header followed by one fixed-size block for
 * each entry kept, and a day's record sits at record size times day number inside its block. Day 0
 * is 1990-01-01, written as 32874 in the header, and a block spans 10957 days, up to 2019-12-31.
 * Later tests damage, overfill or misstate the archives to pin down what a failed or partial build
 * leaves behind.
 */
#include "downloader/store_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "claimed_size_zip.h"
#ifndef _WIN32
#include "child_run.h"  // forks to measure memory
#endif
#include "data_archive_maker.h"
#include "downloader/day_number.h"
#include "temp_folder.h"

namespace vq {
namespace {

namespace fs = std::filesystem;
using test::ArchiveRecord;
using test::EncodeRecords;
using test::MadeEntry;
using test::MakeZip;

class StoreBuilder : public ::testing::Test {
 protected:
  StoreBuilder() {
    dir_ = folder_.path();
    file_ = dir_ / "data.db";
    log_.detail = [this](std::string_view l) { details_.emplace_back(l); };
    log_.failure = [this](std::string_view l) { failures_.emplace_back(l); };
  }

  bool Build(const std::string& zip, int recordSize, unsigned threads = 0) {
    // A fresh header for each build keeps slots of an earlier one out of the checks. details_ and
    // failures_ keep growing instead, so a test that builds twice and compares them must clear
    // them in between.
    header_ = std::make_unique<GroupHeader>();
    StoreBuildOptions options;
    options.decimalSeparator = ",";
    options.threads = threads;
    return BuildGroupStore(file_, recordSize, std::as_bytes(std::span(zip.data(), zip.size())), *header_,
                           log_, options);
  }
  std::string FileBytes() const {
    std::ifstream in(file_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static std::uint32_t U32At(const std::string& bytes, std::size_t at) {
    std::uint32_t v;
    // Copies the bytes because the offset may be unaligned for a 32-bit read. There is no bounds
    // check, so a caller first has to know that the file reaches at + 4.
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  }
  bool HasDetail(std::string_view text) const {
    for (const auto& d : details_)
      if (d.find(text) != std::string::npos) return true;
    return false;
  }

  test::TempFolder folder_;
  fs::path dir_, file_;
  StoreBuildLog log_;
  std::vector<std::string> details_, failures_;
  std::unique_ptr<GroupHeader> header_;
};

// The first cut drops everything through the first slash, backslash or colon. The second drops one
// more folder, if there is one, and the extension: "x/y/1234.dat" gives "y/1234.dat", then "1234".
// A deeper folder stays in the number text, as in "z/1234", which is no number and so yields 0.
// Without a dot the number text is empty.
TEST(CutEntryName, TwoCuts) {
  struct Case {
    const char* name;
    const char* part;
    const char* number;
    std::int32_t nrid;
  } cases[] = {
      {"x/1234.dat", "1234.dat", "1234", 1234},
      {"x/y/1234.dat", "y/1234.dat", "1234", 1234},
      {"1234.bin", "1234.bin", "1234", 1234},
      {"x/y/z/1234.dat", "y/z/1234.dat", "z/1234", 0},
      {"x/1234", "1234", "", 0},
      {"x/ab.dat", "ab.dat", "ab", 0},
      {"c:x/77.dat", "x/77.dat", "77", 77},
      {"a\\b/c/5.dat", "b/c/5.dat", "c/5", 0},
      {"x/-5.dat", "-5.dat", "-5", -5},
  };
  for (const auto& c : cases) {
    const EntryName n = CutEntryName(c.name);
    EXPECT_EQ(n.namePart, c.part) << c.name;
    EXPECT_EQ(n.numberText, c.number) << c.name;
    EXPECT_EQ(n.nrid, c.nrid) << c.name;
  }
  // The name part is capped at 100 characters, so 20 of the 120 digits are lost.
  EXPECT_EQ(CutEntryName("d/" + std::string(120, '9')).namePart.size(), 100u);
}

// Values carry four implied decimals: 105000 is 10.5000. Trailing zeros go, and so does the
// separator when nothing follows it.
TEST(FixedPointText, ShortestFormWithSeparator) {
  EXPECT_EQ(FixedPointText(105000, ","), "10,5");
  EXPECT_EQ(FixedPointText(123456, "."), "12.3456");
  EXPECT_EQ(FixedPointText(10000, ","), "1");
  EXPECT_EQ(FixedPointText(0, ","), "0");
  EXPECT_EQ(FixedPointText(-1000000, ","), "-100");
}

TEST_F(StoreBuilder, ExampleOfTwoRecords) {
  const std::string zip = MakeZip({{"g/1234.dat", EncodeRecords({{0, {10000}}, {1, {10500}}})}});
  ASSERT_TRUE(Build(zip, 4));
  EXPECT_TRUE(failures_.empty());
  const IndexSlot& s = (*header_)[0];
  EXPECT_EQ(s.NRID, 1234);
  EXPECT_EQ(s.FirstDate, 32874);
  EXPECT_EQ(s.LastDate, 32875);
  EXPECT_EQ(s.PrevDate, 32874);
  EXPECT_EQ(s.LastValue, 10500);
  EXPECT_EQ(s.PrevValue, 10000);
  // The change is a percentage with four implied decimals: (10500 - 10000) / 10000 is 5 %, stored
  // as 50000.
  EXPECT_EQ(s.ChangePct, 50000);
  EXPECT_EQ(UsedSlots(*header_), 1);

  const std::string bytes = FileBytes();
  // 43828 is 4 bytes times 10957 days; the block has its full size even though only two days hold
  // data.
  ASSERT_EQ(bytes.size(), 172032u + 43828u);
  EXPECT_EQ(U32At(bytes, 172032), 10000u);
  EXPECT_EQ(U32At(bytes, 172036), 10500u);
  EXPECT_EQ(U32At(bytes, 172040), 0u);
  EXPECT_EQ(ReadGroupHeader(file_), *header_) << "the header reaches the file";

  const std::vector<std::string> expected = {
      "<P>------------------------- FILE MAPING ----------------------------",
      "FN >1234.dat<",
      "NRID >1234<",
      "1990-01-01 1",
      "1990-01-02 1,05",
      "Zapis daty 0 1990-01-01",
  };
  // Two more lines must follow the fixed ones: the extraction time, whose text varies and is
  // matched by prefix only, and the closing line.
  ASSERT_GE(details_.size(), expected.size() + 2);
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(details_[i], expected[i]);
  EXPECT_EQ(details_[expected.size()].rfind("Extract time ", 0), 0u);
  EXPECT_EQ(details_.back(), "</P>------------------------- FILE MAPING ----------------------------");
}

TEST_F(StoreBuilder, SingleRecordHasNoPreviousValue) {
  ASSERT_TRUE(Build(MakeZip({{"g/55.dat", EncodeRecords({{100, {777}}})}}), 4));
  const IndexSlot& s = (*header_)[0];
  EXPECT_EQ(s.FirstDate, 32974);
  EXPECT_EQ(s.LastDate, 32974);
  // With no earlier record the previous date falls back to day 0 and the previous value to 0, and
  // the change is then fixed at -100 %.
  EXPECT_EQ(s.PrevDate, 32874);
  EXPECT_EQ(s.PrevValue, 0);
  EXPECT_EQ(s.ChangePct, -1000000);
}

TEST_F(StoreBuilder, EmptyArchiveGivesAZeroHeaderOnly) {
  ASSERT_TRUE(Build(MakeZip({}), 4));
  const std::string bytes = FileBytes();
  EXPECT_EQ(bytes, std::string(172032, '\0'));
}

TEST_F(StoreBuilder, TwentyByteGroupOrderAndSize) {
  const auto entries = std::vector<MadeEntry>{
      {"g/10.dat", EncodeRecords({{3, {1, 2, 3, 4, 5}}, {4, {11, 12, 13, 14, 15}}})},
      {"g/11.dat", EncodeRecords({{0, {21, 22, 23, 24, 25}}})},
  };
  const std::string zip = MakeZip(entries);
  ASSERT_TRUE(Build(zip, 20));
  const std::string bytes = FileBytes();
  ASSERT_EQ(bytes.size(), 172032u + 2 * 219140u);
  const std::size_t at = 172032 + 20 * 3;
  // The fourth value of an archive record is stored first and the others keep their order, so {1,
  // 2, 3, 4, 5} becomes 4, 1, 2, 3, 5. That leading value is also what the header's statistics
  // use, hence 14 and 4 below.
  const std::uint32_t expected[] = {4, 1, 2, 3, 5};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(U32At(bytes, at + 4 * i), expected[i]) << i;
  EXPECT_EQ(U32At(bytes, 172032 + 219140), 24u);
  EXPECT_EQ((*header_)[0].LastValue, 14);
  EXPECT_EQ((*header_)[0].PrevValue, 4);
  EXPECT_EQ((*header_)[1].NRID, 11);

  // The same layout in a 4-byte group: smaller blocks.
  const std::string zip4 =
      MakeZip({{"g/10.dat", EncodeRecords({{3, {4}}})}, {"g/11.dat", EncodeRecords({{0, {24}}})}});
  ASSERT_TRUE(Build(zip4, 4));
  EXPECT_EQ(FileBytes().size(), 172032u + 2 * 43828u);
}

// Flips bytes inside the stored data of one entry so its CRC check fails.
std::string CorruptEntry(std::string zip, const std::string& name) {
  const std::size_t at = zip.find(name);  // the local header's copy of the name
  EXPECT_NE(at, std::string::npos);
  // XOR with a nonzero constant changes every byte it touches but not the length, so the archive's
  // structure and offsets still hold and only the entry's checksum stops matching.
  for (std::size_t i = at + name.size() + 8; i < at + name.size() + 16; ++i)
    zip[i] = static_cast<char>(zip[i] ^ 0x5A);
  return zip;
}

// The outcome must be the same for any of these thread counts: entries before the bad one are
// complete, the bad one has its number but the statistics of an entry without records, and later
// ones leave no trace in header, blocks or log, even if another thread could have unpacked them
// already.
TEST_F(StoreBuilder, CorruptSecondOfThreeEntries) {
  for (unsigned threads : {1u, 2u, 3u}) {
    SCOPED_TRACE(threads);
    std::vector<MadeEntry> entries;
    for (int i = 0; i < 3; ++i) {
      std::vector<ArchiveRecord> records;
      for (int d = 0; d < 50; ++d)
        records.push_back({static_cast<std::uint16_t>(d), {static_cast<std::uint32_t>(100 + d)}});
      entries.push_back({"g/" + std::to_string(200 + i) + ".dat", EncodeRecords(records)});
    }
    details_.clear();
    failures_.clear();
    EXPECT_FALSE(Build(CorruptEntry(MakeZip(entries, false), "g/201.dat"), 4, threads));
    ASSERT_EQ(failures_.size(), 1u);
    const GroupHeader& h = *header_;
    EXPECT_EQ(h[0].NRID, 200);
    EXPECT_EQ(h[0].LastValue, 149);
    EXPECT_EQ(h[1].NRID, 201);
    EXPECT_EQ(h[1].LastDate, 32874);
    EXPECT_EQ(h[1].ChangePct, -1000000);
    EXPECT_EQ(h[2], IndexSlot{});

    const std::string bytes = FileBytes();
    // The file still has room for all three blocks, so a failed build can't be told from a good
    // one by size.
    ASSERT_EQ(bytes.size(), 172032u + 3 * 43828u);
    EXPECT_EQ(ReadGroupHeader(file_), h);
    EXPECT_EQ(U32At(bytes, 172032), 100u);
    EXPECT_EQ(bytes.substr(172032 + 43828), std::string(2 * 43828, '\0')) << "blocks 1 and 2 stay zero";
    EXPECT_FALSE(HasDetail("Extract time"));
    EXPECT_FALSE(HasDetail("NRID >202<"));
    EXPECT_EQ(details_.back(), "</P>------------------------- FILE MAPING ----------------------------");
  }
}

#ifndef _WIN32
// Peak memory is measured in a forked child, so that one run's peak does not hide another's. The
// child exits with 0 when Build succeeds and 1 when it fails, and the honest archive sets the
// baseline.
TEST_F(StoreBuilder, EntriesThatLieAboutTheirSizeFailTheBuildWithoutTheClaimedMemory) {
  const std::string records = EncodeRecords({{10, {1}}, {11, {2}}, {12, {3}}});
  const auto archive = [&](std::uint64_t claimed) {
    return test::ClaimedSizeZip({{"g/300.dat", records, records.size()}, {"g/301.dat", records, claimed}});
  };
  const std::string honest = archive(records.size());
  const test::ChildRun baseline = test::RunInChild([&] { return Build(honest, 4, 1); });
  ASSERT_EQ(baseline.status, 0);
  struct Case {
    const char* what;
    std::uint64_t claimed;
    const char* failure;
  } cases[] = {
      {"63 MiB claimed", 63 * test::kMiB, "Entry 1 is truncated"},
      {"over 64 MiB claimed", 4000000000ull, "Entry 1 too large"},
      {"fewer bytes claimed than held", 6, "Entry 1 too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string zip = archive(c.claimed);
    const test::ChildRun run = test::RunInChild([&] { return Build(zip, 4, 1); });
    EXPECT_EQ(run.status, 1) << "the store was built";
    // The 24 MiB allowance lies well below the smallest large claim, 63 MiB, so memory really used
    // for the claimed size would show.
    EXPECT_LT(run.peakKiB, baseline.peakKiB + 24 * 1024);
    details_.clear();
    failures_.clear();
    // What the child logged and filled in stayed in its own process, so the build is repeated here
    // to check the messages and the header.
    EXPECT_FALSE(Build(zip, 4, 1));
    EXPECT_EQ(failures_, std::vector<std::string>{c.failure});
    EXPECT_TRUE(HasDetail("Nie rozpakowałem uszkodzonej lub zbyt dużej pozycji archiwum : g/301.dat"));
    EXPECT_EQ((*header_)[0].LastValue, 3u);
    EXPECT_EQ((*header_)[1].LastValue, 0u);
  }
}
#endif

// A failed open still leaves a file, zero bytes long and without even a header, so its existence
// says nothing about success.
TEST_F(StoreBuilder, NotAnArchiveLeavesAnEmptyFile) {
  EXPECT_FALSE(Build("this is not a zip archive", 4));
  EXPECT_EQ(failures_.size(), 1u);
  EXPECT_TRUE(fs::exists(file_));
  EXPECT_EQ(fs::file_size(file_), 0u);
  EXPECT_TRUE(details_.empty()) << "no mapping, no FILE MAPING lines";
}

TEST_F(StoreBuilder, RecordsPastTheLastDayAndTrailingBytesAreSkipped) {
  // Day 10956 is the last one a block can hold. Day 10957 would land at 4 * 10957 = 43828, exactly
  // on the first record of the next block, and overwrite the 9 of g/9.dat. It and day 65535 are
  // the two records counted as skipped.
  std::string second = EncodeRecords({{5, {50}}, {10956, {60}}, {10957, {70}}, {65535, {80}}});
  second += std::string("\x01\x02\x03", 3);  // half a record
  const std::string zip = MakeZip(
      {{"g/7.dat", EncodeRecords({{0, {1}}})}, {"g/8.dat", second}, {"g/9.dat", EncodeRecords({{0, {9}}})}});
  ASSERT_TRUE(Build(zip, 4));
  const std::string bytes = FileBytes();
  ASSERT_EQ(bytes.size(), 172032u + 3 * 43828u);
  EXPECT_EQ(U32At(bytes, 172032 + 43828 + 4 * 10956), 60u);
  // The block of the next instrument only holds its own record.
  const std::string third = bytes.substr(172032 + 2 * 43828);
  EXPECT_EQ(U32At(third, 0), 9u);
  EXPECT_EQ(third.substr(4), std::string(43824, '\0'));
  const IndexSlot& s = (*header_)[1];
  EXPECT_EQ(s.LastDate, 32874 + 10956);
  EXPECT_EQ(s.LastValue, 60);
  EXPECT_EQ(s.PrevValue, 50);
  EXPECT_TRUE(HasDetail("Pominieto rekordy po 2019-12-31: 2 (NRID 8)"));
  EXPECT_TRUE(HasDetail("Pominieto niepelny rekord: 3 bajtow (NRID 8)"));
}

TEST_F(StoreBuilder, AShortEntryAfterALongOneOnTheSameThreadHoldsOnlyItsOwnRecords) {
  // One thread unpacks both into the same buffer: what the long entry left
  // there past the short one's bytes must not count.
  std::vector<ArchiveRecord> many;
  for (std::uint16_t day = 0; day < 5000; ++day) many.push_back({day, {day + 1u}});
  const std::string zip = MakeZip({{"g/7.dat", EncodeRecords(many)}, {"g/8.dat", EncodeRecords({{2, {9}}})}});
  ASSERT_TRUE(Build(zip, 4, 1));
  const std::string second = FileBytes().substr(172032 + 43828);
  EXPECT_EQ(U32At(second, 8), 9u);
  // Day 2 occupies bytes 8 to 11; everything around it, 43824 bytes, has to be zero.
  EXPECT_EQ(second.substr(0, 8) + second.substr(12), std::string(43824, '\0'));
  EXPECT_EQ((*header_)[1].LastValue, 9);
  EXPECT_EQ((*header_)[0].LastValue, 5000);
  EXPECT_FALSE(HasDetail("niepelny"));
}

// The number 1 and a name without a number, which gives 0, get no statistics and no day records.
// Their blocks are still reserved, so the positions of later blocks do not shift.
TEST_F(StoreBuilder, SlotsNumberedZeroOrOneKeepZeroStatistics) {
  const std::string zip =
      MakeZip({{"g/1.dat", EncodeRecords({{0, {1}}, {1, {2}}})}, {"g/abc.dat", EncodeRecords({{0, {5}}})}});
  ASSERT_TRUE(Build(zip, 4));
  EXPECT_EQ((*header_)[0], (IndexSlot{1}));
  EXPECT_EQ((*header_)[1], IndexSlot{});
  EXPECT_EQ(FileBytes().substr(172032), std::string(2 * 43828, '\0')) << "no day record written";
}

TEST_F(StoreBuilder, MoreThan4096EntriesKeepTheFirst4096) {
  std::vector<MadeEntry> entries;
  for (int i = 0; i < 4098; ++i) entries.push_back({"g/" + std::to_string(10 + i) + ".dat", ""});
  // Index 4095 is the last entry kept and 4096 the first one dropped, so data in both shows an
  // error of one at the limit. Dropping entries is logged but does not fail the build.
  entries[4095].bytes = EncodeRecords({{2, {42}}});
  entries[4096].bytes = EncodeRecords({{3, {43}}});
  ASSERT_TRUE(Build(MakeZip(entries, false), 4));
  EXPECT_EQ(fs::file_size(file_), 172032u + 4096u * 43828u);
  EXPECT_EQ((*header_)[4095].NRID, 10 + 4095);
  EXPECT_EQ((*header_)[4095].LastValue, 42);
  EXPECT_TRUE(HasDetail("Archiwum ma 4098 wpisow, pominieto 2 ponad 4096"));
}

TEST_F(StoreBuilder, ThreadCountDoesNotChangeTheResult) {
  const std::string zip = MakeZip(test::MakeInstrumentEntries(12, 2, 5));
  ASSERT_TRUE(Build(zip, 20, 1));
  // The next build replaces the file, so its bytes have to be taken now.
  const std::string one = FileBytes();
  const auto oneDetails = details_;
  details_.clear();
  ASSERT_TRUE(Build(zip, 20, 4));
  EXPECT_EQ(FileBytes(), one);
  ASSERT_EQ(details_.size(), oneDetails.size());
  // The last two lines are left out, and timing lines are skipped because they differ between
  // runs. Writing i + 2 < size() avoids an unsigned wrap on a short list.
  for (std::size_t i = 0; i + 2 < details_.size(); ++i)
    if (details_[i].rfind("Extract time", 0) != 0) {
      EXPECT_EQ(details_[i], oneDetails[i]);
    }
}

TEST_F(StoreBuilder, ReplacesAnExistingFile) {
  {
    // The old content is longer than the new file, so leftovers would show as a tail of 'x'. The
    // inner scope closes the stream, which flushes it before the build starts.
    std::ofstream old(file_, std::ios::binary);
    old << std::string(500000, 'x');
  }
  ASSERT_TRUE(Build(MakeZip({}), 4));
  EXPECT_EQ(FileBytes(), std::string(172032, '\0'));
}

}  // namespace
}  // namespace vq
