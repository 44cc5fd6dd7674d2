/*
 * Tests the helpers that read and write a data set folder: file stems, semicolon rows, line
 * reading, the lookup of program archives and the settings file. Tests that need files write them
 * into a temporary folder of their own.
 */
#include "dataset.h"

#include <gtest/gtest.h>

#include "temp_folder.h"

namespace vq::standin {
namespace {

TEST(StandinDataset, FileStemKeepsNamesInsideTheirFolder) {
  // Bytes that may not stand in a file name become % and two hex digits, so "ł" gives its two
  // UTF-8 bytes, %C5%82. An empty name becomes a lone "%", which no encoded byte can produce.
  const std::pair<const char*, const char*> cases[] = {
      {"Akcje", "Akcje"},     {"Indexy_GPW", "Indexy_GPW"},
      {"../x", "%2E%2E%2Fx"}, {"a b\"c", "a%20b%22c"},
      {"ł", "%C5%82"},        {"", "%"},
  };
  for (const auto& [name, stem] : cases) EXPECT_EQ(FileStem(name), stem) << name;
}

TEST(StandinDataset, RowFieldsTakeOnlyFieldsEndedBySemicolon) {
  // The "c" has no semicolon after it and is dropped, while the empty field between two semicolons
  // counts.
  EXPECT_EQ(RowFields("a;b;;c"), (std::vector<std::string>{"a", "b", ""}));
  EXPECT_TRUE(RowFields("abc").empty());
}

TEST(StandinDataset, ReadLinesDropsLineEndsAndEmptyLines) {
  vq::test::TempFolder dir;
  WriteWholeFile(dir.path() / "t.txt", "one\r\ntwo\n\nthree");
  EXPECT_EQ(ReadLines(dir.path() / "t.txt"), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_FALSE(ReadLines(dir.path() / "missing.txt").has_value());
}

TEST(StandinDataset, ProgramArchiveIsFoundByItsStemAndNeverOutsideTheFolder) {
  vq::test::TempFolder dir;
  WriteWholeFile(dir.path() / layout::kFileList,
                 "a.exe;0;Vantiqo.zip;X;\nb.txt;0;../secret.zip;X;\nc.txt;0;dane.v2.zip;X;\n");
  // The stem is matched without regard to case, but the path keeps the spelling of the list. For
  // dane.v2.zip the stem ends at the first dot.
  EXPECT_EQ(ProgramArchiveFile(dir.path(), "vantiqo"), dir.path() / layout::kProgramsDir / "Vantiqo.zip");
  EXPECT_EQ(ProgramArchiveFile(dir.path(), "dane"), dir.path() / layout::kProgramsDir / "dane.v2.zip");
  EXPECT_FALSE(ProgramArchiveFile(dir.path(), "").has_value());
  EXPECT_FALSE(ProgramArchiveFile(dir.path(), "unknown").has_value());
}

TEST(StandinDataset, SettingsRoundTripAndDefaults) {
  vq::test::TempFolder dir;
  // Without a settings file the defaults apply, so 1252 below can only come from the file.
  EXPECT_EQ(ReadDatasetSettings(dir.path()).codePage, 1250);
  DatasetSettings s;
  s.codePage = 1252;
  s.cookieName = "TEST";
  s.msgText = "Przerwa";
  WriteWholeFile(dir.path() / layout::kSettings, DatasetSettingsText(s));
  const DatasetSettings back = ReadDatasetSettings(dir.path());
  EXPECT_EQ(back.codePage, 1252);
  EXPECT_EQ(back.cookieName, "TEST");
  EXPECT_EQ(back.msgText, "Przerwa");
}

}  // namespace
}  // namespace vq::standin
