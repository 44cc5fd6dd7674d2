// The data index and the store build against the stand-in service on a
// fresh machine.
#include "downloader/data_index.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "downloader/downloader_context.h"
#include "downloader/group_merge.h"
#include "downloader/service_requests.h"
#include "downloader_fixture.h"
#include "stores/store_operations.h"

namespace vq {
namespace {

// Runs the downloader's index and store functions against the local service and checks their
// results in the Indeks table, the context's AllFunds list, the run log and the recorded user
// interface calls. The fixture gives each test a new store, so row counts start from zero unless a
// test inserts rows itself. Faults are set on the service before the request they are meant to
// disturb. Failing downloads are judged by the return value, by the rows left in the table and by
// the logged line.
class DataIndex : public DownloaderFixture {};

TEST_F(DataIndex, IndexReplacesTheGroupRowsAndFillsTheComparisonTable) {
  {
    // A stale row for the load to replace. If it survived, it would be counted in rows and set
    // against the sizes of table and AllFunds. The inner block ends the statement before the load
    // uses the same connection.
    SqlStatement old(store_, "INSERT INTO Indeks (Lp, GRP) VALUES (999999, 'Akcje')");
    old.Run();
  }
  DaneArray table;
  ASSERT_TRUE(GetZIPIdx(*ctx_, "Akcje", table));
  const int rows = Count("Akcje");
  EXPECT_GT(rows, 0);
  EXPECT_EQ(static_cast<int>(table.Size()), rows);
  for (const DaneEntry& e : table.Entries()) {
    EXPECT_GT(e.NRID, 0);
    EXPECT_GT(e.ServerLast, 0);
    EXPECT_LE(e.ServerFirst, e.ServerLast);
  }
  EXPECT_EQ(static_cast<int>(ctx_->AllFunds.size()), rows);
  // 0 is the position of "Akcje" in the fixture's GroupNames.
  for (const FundEntry& f : ctx_->AllFunds) EXPECT_EQ(f.groupNumber, 0);
  EXPECT_FALSE(Logged("CRC ERROR"));

  // A second load invalidates the first one's entries.
  ASSERT_TRUE(GetZIPIdx(*ctx_, "Akcje", table));
  // AllFunds is appended to, not rebuilt: with 30 rows it would hold 60 entries after the second
  // load, the old ones first and marked with -1, the new ones behind them.
  ASSERT_EQ(static_cast<int>(ctx_->AllFunds.size()), 2 * rows);
  EXPECT_EQ(ctx_->AllFunds.front().Lp, -1);
  EXPECT_EQ(ctx_->AllFunds.front().groupNumber, -1);
  EXPECT_EQ(ctx_->AllFunds.back().groupNumber, 0);

  const auto lines = LogMessages();
  ASSERT_GE(lines.size(), 2u);
  // The tabs show the nesting depth, so the second line, one tab deeper, was logged from inside
  // the first section.
  EXPECT_EQ(lines[0], "\t<P>GetZIPIdx");
  EXPECT_EQ(lines[1], "\t\t<P>PobierzIdxFull");
}

TEST_F(DataIndex, TheGroupsRowsAreEveryRowItsNameMatchesWithoutCaseInTableOrder) {
  // GRP values around the name in byte order, with letters in any case, a
  // letter outside ASCII (which LIKE compares as it is), wildcard look-alikes,
  // a longer name, an empty one, one LIKE reads only up to its NUL, and blobs
  // (GRP is never NULL).
  ctx_->GroupNames = {"Ak_cje%", "Ąk_cje%"};
  // PLK records the position in this list. For "Ak_cje%" the plain matches are 0, 2, 3, 7 and 15;
  // '$' and '&' in 12 and 13 are the bytes on either side of '%'. For "Ąk_cje%" entry 9 matches
  // and 10 does not. The last text needs its explicit length of 12, or it would end at the NUL.
  const std::vector<std::string> texts = {"Ak_cje%",
                                          "zz",
                                          "AK_CJE%",
                                          "ak_cje%",
                                          "Ak_cje%x",
                                          "Ak_cje",
                                          "AkXcje%",
                                          "aK_cJE%",
                                          "",
                                          "Ąk_cje%",
                                          "ąk_cje%",
                                          "Ak_cje%\x01",
                                          "AK_CJE$",
                                          "ak_cje&",
                                          "A",
                                          "Ak_cje%",
                                          std::string("ak_cje%\0tail", 12)};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SqlStatement add(store_, "INSERT INTO Indeks (Lp, GRP, PLK) VALUES (?, ?, ?)");
    add.BindInt(1, static_cast<std::int64_t>(i + 1)).BindText(2, texts[i]).BindText(3, std::to_string(i));
    add.Run();
  }
  ASSERT_TRUE(
      ExecSql(store_, "INSERT INTO Indeks (Lp, GRP, PLK) VALUES (101, CAST('aK_Cje%' AS BLOB), 'blob')"));
  ASSERT_TRUE(
      ExecSql(store_, "INSERT INTO Indeks (Lp, GRP, PLK) VALUES (102, CAST('Ak_cje' AS BLOB), 'b2')"));
  for (const std::string group : {"Ak_cje%", "Ąk_cje%"}) {
    std::vector<std::string> expected;
    // The plain LIKE scan is the reference that the function's result must equal, in content and
    // in order. LikeLiteral together with ESCAPE makes '%' and '_' in the group name stand for
    // themselves.
    SqlStatement scan(store_, "SELECT PLK FROM Indeks WHERE GRP LIKE ? ESCAPE '\\' ORDER BY rowid");
    scan.BindText(1, LikeLiteral(group));
    while (scan.Step()) expected.push_back(scan.ColumnText(0));
    // Two empty lists would compare equal and prove nothing.
    ASSERT_FALSE(expected.empty());
    // Loading adds to the list, so the first group's entries must go before the second is
    // compared.
    ctx_->AllFunds.clear();
    Wczytja_Caly_Indeks_GRP(*ctx_, group);
    std::vector<std::string> found;
    for (const FundEntry& f : ctx_->AllFunds) found.push_back(f.PLK);
    EXPECT_EQ(found, expected) << group;
  }
}

TEST_F(DataIndex, WrongDigestStillReplacesTheRows) {
  service_->SetFaults("index wrong-digest 1\n");
  std::vector<std::string> summary;
  ASSERT_TRUE(PobierzIdxFull(*ctx_, "Akcje", summary));
  EXPECT_GT(Count("Akcje"), 0);
  // The summary holds one string per stored row, even when the digest does not match.
  EXPECT_EQ(static_cast<int>(summary.size()), Count("Akcje"));
  EXPECT_TRUE(Logged("CRC ERROR !! Length="));
  EXPECT_TRUE(Logged("MD5 Err : "));
}

TEST_F(DataIndex, AnswerWithoutEndLeavesIndeksUnchanged) {
  {
    SqlStatement old(store_, "INSERT INTO Indeks (Lp, GRP) VALUES (5, 'Akcje')");
    old.Run();
  }
  service_->SetFaults("index fail 1\n");
  std::vector<std::string> summary;
  EXPECT_FALSE(PobierzIdxFull(*ctx_, "Akcje", summary));
  // The old row is still the single one, so the failed answer neither deleted it nor added part of
  // a new index.
  EXPECT_EQ(Count("Akcje"), 1);
  EXPECT_TRUE(Logged("EXCEPT Line 1012: "));
}

// 10 s without a byte ends the downloader's request too.
TEST_F(DataIndex, IndexLaterThanTheReadTimeOutIsRefused) {
  service_->SetFaults("index delay 1 11500\n");
  std::vector<std::string> summary;
  EXPECT_FALSE(PobierzIdxFull(*ctx_, "Akcje", summary));
  EXPECT_EQ(Count("Akcje"), 0);
  EXPECT_TRUE(Logged("EXCEPT Line 1012: "));

  // The two delays, 11.5 s and 9 s, lie on either side of the 10 s limit, so a slow answer within
  // it must still be accepted.
  service_->SetFaults("index delay 1 9000\n");
  EXPECT_TRUE(PobierzIdxFull(*ctx_, "Akcje", summary));
  EXPECT_GT(Count("Akcje"), 0);
}

TEST_F(DataIndex, StoreBuiltFromTheServiceArchive) {
  std::string archive;
  ASSERT_TRUE(DownloadToMemory(*ctx_, {{"a", "1"}, {"FILE", "full"}, {"DIR", "Akcje"}, {"c", "c"}},
                               "/Mody/VQ/get_zip_dane_pro.php", archive));
  ASSERT_TRUE(machine_.CreateFolder(std::string(kDataFolder) + "Data"));  // the full download makes it first
  auto header = std::make_unique<GroupHeader>();
  ASSERT_TRUE(AktualizujNew(*ctx_, *header, "Akcje", archive));
  const int slots = UsedSlots(*header);
  EXPECT_GT(slots, 0);
  const fs::path file = machine_.HostPath(std::string(kDataFolder) + "Data\\Akcje\\data.db");
  // The file size must follow from the number of used slots, and the header read back from disk
  // must equal the one AktualizujNew filled in memory.
  EXPECT_EQ(fs::file_size(file), GroupStoreSize(20, slots));
  EXPECT_EQ(ReadGroupHeader(file), *header);
  EXPECT_TRUE(machine_.FolderExists(std::string(kDataFolder) + "Temp"));
  bool progress = false;
  // rfind with position 0 tests for a prefix; one recorded call starting with "max:" is enough.
  for (const auto& c : ui_.Calls()) progress |= c.rfind("max:", 0) == 0;
  EXPECT_TRUE(progress);
}

TEST_F(DataIndex, FolderThatCannotBeMadeShowsTheMessage) {
  // Neither level of this path has been made on the machine, so the group's folder cannot be
  // created below it.
  ctx_->settings.DataFolder = "C:\\missing\\deeper\\";
  auto header = std::make_unique<GroupHeader>();
  EXPECT_FALSE(AktualizujNew(*ctx_, *header, "Akcje", ""));
  const auto calls = ui_.Calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), "message:cant-create-directory:Cant create directory");

  ctx_->settings.Silent = true;
  // The first call has already been recorded, so silence is shown by an unchanged count, not by an
  // empty list.
  const auto before = ui_.Calls().size();
  EXPECT_FALSE(AktualizujNew(*ctx_, *header, "Akcje", ""));
  EXPECT_EQ(ui_.Calls().size(), before) << "an unattended run shows nothing";
  EXPECT_TRUE(Logged("Cant create directory C:\\missing\\deeper\\Data\\Akcje\\"));
}

}  // namespace
}  // namespace vq
