/*
 * Generates small data sets on disk and checks that their parts agree: catalogue, index, date
 * lists, data archives and program archives. The TinyDataset tests share a fixture that builds a
 * fresh set for each test, while the StandinGenerator tests choose their own options. Files are
 * read back with the dataset and archive helpers, so the checks cover the bytes a client would
 * receive.
 */
#include "generator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>

#include "archive/archive.h"
#include "crypto/digest.h"
#include "dataset.h"
#include "temp_folder.h"

namespace vq::standin {
namespace {

namespace fs = std::filesystem;

// Reads two bytes, low byte first: D6 2A gives 0x2AD6 = 10966. The casts to unsigned char stop
// bytes from 0x80 up from being sign-extended. The caller must make sure that at + 1 lies inside
// the string.
std::uint16_t U16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1])
                                                                            << 8);
}

// Its only call is left out of address sanitizer builds, hence maybe_unused.
[[maybe_unused]] std::uintmax_t FolderBytes(const fs::path& dir) {
  std::uintmax_t total = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) total += e.file_size();
  return total;
}

// The set goes into the subfolder "d", which leaves room beside it for the further sets some tests
// generate.
class TinyDataset : public ::testing::Test {
 protected:
  void SetUp() override { GenerateDataset(dir.path() / "d", PresetOptions("tiny")); }
  fs::path data() const { return dir.path() / "d"; }
  vq::test::TempFolder dir;
};

TEST_F(TinyDataset, CatalogueHasHeaderAndRowsOfFifteenFieldsForEveryRegion) {
  const auto lines = ReadLines(data() / layout::kCatalogue);
  ASSERT_TRUE(lines.has_value());
  ASSERT_GE(lines->size(), 8u);
  EXPECT_EQ(RowFields(lines->front()).size(), 15u);
  std::set<std::string> names;
  int us = 0, india = 0, mandatory = 0;
  // Starts at 1 to skip the header, which also makes i the row number expected in the first field.
  for (std::size_t i = 1; i < lines->size(); ++i) {
    const auto f = RowFields((*lines)[i]);
    ASSERT_EQ(f.size(), 15u) << (*lines)[i];
    EXPECT_EQ(f[0], std::to_string(i));
    names.insert(f[1]);
    // Each comparison adds 0 or 1, so these are counts of matching rows.
    us += f[9].ends_with("(US)");
    india += f[9].ends_with("(India)");
    mandatory += f[12] == "1";
    // A group listed in the catalogue without one of these three files would be offered but could
    // not be served.
    EXPECT_TRUE(fs::exists(IndexFile(data(), f[1])));
    EXPECT_TRUE(fs::exists(DateListFile(data(), f[1])));
    EXPECT_TRUE(fs::exists(DataArchiveFile(data(), f[1])));
  }
  EXPECT_EQ(us, 1);
  EXPECT_EQ(india, 1);
  EXPECT_EQ(mandatory, 1);
  for (const char* special : {"Akcje", "Indexy_GPW", "NC"}) EXPECT_TRUE(names.count(special)) << special;
}

TEST_F(TinyDataset, IndexRowsMatchTheDataArchiveAndTheDateList) {
  for (const char* group : {"PL_Fund_01", "Akcje"}) {
    SCOPED_TRACE(group);
    // Records are 22 bytes long in Akcje and 6 in the fund group. Both begin with the two-byte
    // day.
    const std::size_t record = std::string(group) == "Akcje" ? 22 : 6;
    const auto rows = ReadLines(IndexFile(data(), group));
    const auto archive = ReadWholeFile(DataArchiveFile(data(), group));
    const auto dates = ReadLines(DateListFile(data(), group));
    ASSERT_TRUE(rows && archive && dates);
    const auto entries = ListArchiveEntries(*archive);
    ASSERT_TRUE(entries.has_value());
    // Filled while the rows are read, so a parent listed after its child is not found and fails
    // the test.
    std::map<std::string, std::string> lpOf;
    // Counts the rows with data of their own and is at the same time the position in the archive,
    // so entries must come in index order.
    std::size_t withData = 0;
    for (const std::string& row : *rows) {
      const auto f = RowFields(row);
      ASSERT_EQ(f.size(), 30u) << row;
      EXPECT_EQ(f[1], group);
      lpOf[f[0]] = f[2];
      if (!f[14].empty()) {  // a child: quoted through its parent, no entry of its own
        EXPECT_TRUE(lpOf.count(f[14])) << "parent " << f[14];
        EXPECT_TRUE(f[5].empty());
        continue;
      }
      const std::string entry = "dane/" + f[2] + ".dat";
      EXPECT_EQ(f[5], entry);
      ASSERT_LT(withData, entries->size());
      EXPECT_EQ((*entries)[withData++], entry);
      const auto bytes = ReadArchiveEntry(*archive, entry);
      ASSERT_TRUE(bytes.has_value());
      ASSERT_EQ(bytes->size() % record, 0u);
      // Zero bytes would pass the remainder check above, and the offset of the last record below
      // would then wrap around.
      ASSERT_GT(bytes->size(), 0u);
      // A record stores its day as an offset from kFirstStoreDay. The first record must give the
      // start date in f[6] and the last one the end date in f[7].
      EXPECT_EQ(IsoDay(kFirstStoreDay + U16(*bytes, 0)), f[6]);
      EXPECT_EQ(IsoDay(kFirstStoreDay + U16(*bytes, bytes->size() - record)), f[7]);
      // The date list names the last day before the first, the reverse of the index row.
      EXPECT_NE(std::find(dates->begin(), dates->end(), f[2] + ".dat;" + f[7] + ";" + f[6] + ";"),
                dates->end());
    }
    // Equality rules out archive entries that no index row mentions.
    EXPECT_EQ(withData, entries->size());
    EXPECT_LT(withData, rows->size()) << "the tiny set has a child row in every group";
    // The date list opens with plain dates, newest first.
    EXPECT_EQ((*dates)[0], "2019-12-31");
    EXPECT_EQ((*dates)[1], "2019-12-30");
  }
}

TEST_F(TinyDataset, ProgramFilesCarryTheirDigestsAndModes) {
  const auto rows = ReadLines(data() / layout::kFileList);
  ASSERT_TRUE(rows.has_value());
  std::set<std::string> names;
  for (const std::string& row : *rows) {
    const auto f = RowFields(row);
    ASSERT_EQ(f.size(), 4u) << row;
    names.insert(f[0]);
    const fs::path archivePath = data() / layout::kProgramsDir / f[2];
    // A row holds the name, the MD5 of the unpacked file, the archive and the MD5 of the archive.
    // For update.exe the last field is "1" instead of a digest.
    if (f[0] == "update.exe")
      EXPECT_EQ(f[3], "1");
    else
      EXPECT_EQ(f[3], FileMD5Hex(archivePath)) << row;
    const auto archive = ReadWholeFile(archivePath);
    ASSERT_TRUE(archive.has_value());
    std::string entry = f[0];
    // The file list writes folders with backslashes, archive entries with slashes.
    std::replace(entry.begin(), entry.end(), '\\', '/');
    const auto bytes = ReadArchiveEntry(*archive, entry);
    ASSERT_TRUE(bytes.has_value()) << entry;
    EXPECT_EQ(MD5Hex(*bytes), f[1]);
    if (entry.ends_with(".exe")) {
      vq::test::TempFolder out;
      // Extracting to a real folder shows whether the archive entry carries its execute
      // permission.
      ASSERT_TRUE(ExtractArchiveToHost(*archive, out.path()).Ok());
      EXPECT_NE(fs::status(out.path() / entry).permissions() & fs::perms::owner_exec, fs::perms::none)
          << entry;
    }
  }
  for (const char* name : {"vantiqo.exe", "UpdGUI.exe", "Licencja.txt", "update.exe"})
    EXPECT_TRUE(names.count(name)) << name;
}

TEST_F(TinyDataset, StaysUnderOneMegabyteAndIsReproducible) {
#ifndef __SANITIZE_ADDRESS__
  // The carried stand-in program is several times larger in a sanitizer build.
  EXPECT_LT(FolderBytes(data()), 1024u * 1024u);
#endif
  // The same options must give the same bytes, archives included, so nothing in them may depend on
  // the time of generation. Another seed has to change the data and the index.
  GenerateDataset(dir.path() / "again", PresetOptions("tiny"));
  GeneratorOptions other = PresetOptions("tiny");
  other.seed = 2;
  GenerateDataset(dir.path() / "other", other);
  for (const fs::path& rel :
       {fs::path(layout::kCatalogue), fs::path(layout::kFileList), fs::path("index/NC.txt"),
        fs::path("data/NC.zip"), fs::path("programs/vantiqo.zip")})
    EXPECT_EQ(ReadWholeFile(data() / rel), ReadWholeFile(dir.path() / "again" / rel)) << rel;
  EXPECT_NE(ReadWholeFile(data() / "data/NC.zip"), ReadWholeFile(dir.path() / "other/data/NC.zip"));
  EXPECT_NE(ReadWholeFile(data() / "index/NC.txt"), ReadWholeFile(dir.path() / "other/index/NC.txt"));
}

TEST_F(TinyDataset, ReplacesAnEarlierDataSetButNoOtherFolder) {
  GeneratorOptions smaller = PresetOptions("tiny");
  // The second set has no Akcje group, so its archive would still be there only if the old set had
  // not been cleared away.
  smaller.specialGroups = false;
  GenerateDataset(data(), smaller);
  EXPECT_FALSE(fs::exists(DataArchiveFile(data(), "Akcje")));
  fs::create_directories(dir.path() / "foreign");
  WriteWholeFile(dir.path() / "foreign" / "keep.txt", "x");
  // The folder holds a file but no data set. It must be refused before anything in it is deleted.
  EXPECT_THROW(GenerateDataset(dir.path() / "foreign", smaller), std::runtime_error);
  EXPECT_TRUE(fs::exists(dir.path() / "foreign" / "keep.txt"));
}

TEST(StandinGenerator, EndDateMovesTheLastRecordPastTheStoreRange) {
  vq::test::TempFolder dir;
  GeneratorOptions o = PresetOptions("tiny");
  // Ten days after 2019-12-31, which is slot 10956, so the last record must hold 10966.
  o.endDate = {2020, 1, 10};
  o.specialGroups = false;
  GenerateDataset(dir.path(), o);
  const auto archive = ReadWholeFile(DataArchiveFile(dir.path(), "US_Fund_01"));
  ASSERT_TRUE(archive.has_value());
  const auto bytes = ReadArchiveEntry(*archive, ListArchiveEntries(*archive)->front());
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(U16(*bytes, bytes->size() - 6), 10966);  // 2020-01-10, past slot 10956
}

// The program archives' entries and the file list's digests, by entry name.
std::map<std::string, std::string> CarriedPrograms(const fs::path& data) {
  // A row whose archive or entry cannot be read is skipped and shows up as a missing key when the
  // caller compares maps. The digest is checked along the way.
  std::map<std::string, std::string> carried;
  const auto rows = ReadLines(data / layout::kFileList);
  if (!rows) return carried;
  for (const std::string& row : *rows) {
    const auto f = RowFields(row);
    if (f.size() != 4 || !f[0].ends_with(".exe")) continue;
    const auto archive = ReadWholeFile(data / layout::kProgramsDir / f[2]);
    if (!archive) continue;
    const auto bytes = ReadArchiveEntry(*archive, f[0]);
    if (!bytes) continue;
    EXPECT_EQ(MD5Hex(*bytes), f[1]) << f[0];
    carried[f[0]] = *bytes;
  }
  return carried;
}

TEST(StandinGenerator, WindowsProgramsAreCarriedUnderTheirNames) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;  // in the Windows programs folder
    std::map<std::string, std::string> carried;
  };
  // The length is given because the text contains a zero byte, at which a plain literal would be
  // cut off.
  const std::string one = std::string("MZ\x90\0one", 7), own = std::string("MZ\x90\0own", 7);
  // A program is taken from the file of its own name if there is one, and otherwise from
  // kWindowsStandinProgram. The last case shows that the common program is not needed when every
  // name has its file.
  const std::vector<Case> cases = {
      {"one program under all names",
       {{kWindowsStandinProgram, one}},
       {{"vantiqo.exe", one}, {"UpdGUI.exe", one}, {"update.exe", one}}},
      {"a name's own file first",
       {{kWindowsStandinProgram, one}, {"UpdGUI.exe", own}},
       {{"vantiqo.exe", one}, {"UpdGUI.exe", own}, {"update.exe", one}}},
      {"every name its own file",
       {{"vantiqo.exe", own}, {"UpdGUI.exe", one}, {"update.exe", own}},
       {{"vantiqo.exe", own}, {"UpdGUI.exe", one}, {"update.exe", own}}},
  };
  for (const Case& c : cases) {
    vq::test::TempFolder dir;
    fs::create_directories(dir.path() / "win");
    for (const auto& [name, bytes] : c.files) WriteWholeFile(dir.path() / "win" / name, bytes);
    GeneratorOptions o = PresetOptions("tiny");
    // A Linux program given as well must not reach a Windows data set.
    WriteWholeFile(dir.path() / "linux-program",
                   "\x7f"
                   "ELF linux");
    o.programBinary = dir.path() / "linux-program";
    o.windowsPrograms = dir.path() / "win";
    GenerateDataset(dir.path() / "d", o);
    // The maps must match exactly, so Linux bytes under one of the names would fail as well as a
    // missing program.
    EXPECT_EQ(CarriedPrograms(dir.path() / "d"), c.carried) << c.what;
  }
}

TEST(StandinGenerator, WindowsProgramsFolderWithoutAProgramIsRefused) {
  vq::test::TempFolder dir;
  fs::create_directories(dir.path() / "win");
  WriteWholeFile(dir.path() / "win" / "vantiqo.exe", "MZ");
  GeneratorOptions o = PresetOptions("tiny");
  o.windowsPrograms = dir.path() / "win";
  // "UpdGUI.exe" has neither its own file nor the common program.
  EXPECT_THROW(GenerateDataset(dir.path() / "d", o), std::runtime_error);
  o.windowsPrograms = dir.path() / "missing";
  // A fresh target folder is used, so remains of the first attempt cannot be what causes the
  // refusal.
  EXPECT_THROW(GenerateDataset(dir.path() / "d2", o), std::runtime_error);
}

TEST(StandinGenerator, PresetsScaleUp) {
  const GeneratorOptions demo = PresetOptions("demo");
  const GeneratorOptions large = PresetOptions("large");
  EXPECT_GT(demo.usGroups + demo.plainGroups + demo.indiaGroups, 3);
  EXPECT_GE(large.usGroups + large.plainGroups + large.indiaGroups, 200);
  EXPECT_GE(large.bigGroupInstruments, 1000);
  EXPECT_EQ(large.years, 30);
  // An unknown preset name is an error and does not fall back to a default.
  EXPECT_THROW(PresetOptions("huge"), std::invalid_argument);
}

}  // namespace
}  // namespace vq::standin
