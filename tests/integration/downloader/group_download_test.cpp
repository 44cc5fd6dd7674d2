// One group's step against the stand-in service on a fresh machine.
#include "downloader/group_download.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "downloader/day_number.h"
#include "downloader/group_store.h"
#include "downloader_fixture.h"

namespace vq {
namespace {

// Drives PobierzDaneNew for a single group and checks the outcome it logs, the requests it sends,
// the calls it hands to the user interface and the data store it leaves on disk. The step returns
// true even when a request fails, so the tests tell outcomes apart by log text. Log messages,
// request records and interface calls pile up within a test, so a count covers every step run so
// far unless an earlier count is subtracted. Two tests leave the step out and exercise the date
// list reader and the progress throttling through the same context.
class GroupDownload : public DownloaderFixture {
 protected:
  // Matches the text anywhere in a line, not just at its start, because logged messages begin with
  // their nesting tabs.
  int CountLines(std::string_view prefix) {
    const auto lines = LogMessages();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.find(prefix) != std::string::npos;
    }));
  }
  int RequestsTo(std::string_view path) {
    int n = 0;
    for (const auto& l : service_->RecordLines()) n += l.find(path) != std::string::npos;
    return n;
  }
  std::string StorePath() { return std::string(kDataFolder) + "Data\\Akcje\\data.db"; }
};

TEST_F(GroupDownload, GroupWithoutStoreGetsItsFullDownload) {
  EXPECT_TRUE(PobierzDaneNew(*ctx_, "Akcje (PL)", "Akcje", true));
  // Together with the next check this pins the outcome: one such line in all, and it is the one
  // for the full download.
  EXPECT_EQ(CountLines("EXCEPT Line 4889: "), 1);
  EXPECT_EQ(CountLines("EXCEPT Line 4889: pobrałem Full"), 1);
  EXPECT_GT(CountLines("Nowa Inwestycja, Nr petli :"), 0);
  EXPECT_GT(CountLines("Index_Z_Serwera : "), 0);
  EXPECT_EQ(ctx_->RecheckInterval, 3600000);

  const auto lines = LogMessages();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "\t<P>Pobierz Dane New: Akcje NewZIP : -1");
  EXPECT_EQ(lines.back().rfind("\t</P>Pobierz Dane New : ", 0), 0u) << lines.back();
  EXPECT_NE(lines.back().find("ms Akcje NewZIP : True"), std::string::npos);

  std::vector<std::string> rowCalls;
  bool progress = false;
  for (const auto& c : ui_.Calls()) {
    // How many progress calls arrive depends on the transfer, so they are set apart and only the
    // row calls are compared in order.
    if (c.rfind("max:", 0) == 0 || c.rfind("pos:", 0) == 0) {
      progress = true;
    } else {
      rowCalls.push_back(c);
    }
  }
  EXPECT_TRUE(progress);
  EXPECT_EQ(rowCalls, (std::vector<std::string>{"started:Akcje:Downloading", "started:Akcje:Decompressing...",
                                                "finished:Akcje:1"}));
  const GroupHeader header = ReadGroupHeader(machine_.HostPath(StorePath()));
  EXPECT_GT(UsedSlots(header), 0);
  SqlStatement pobrane(store_, "SELECT Data FROM Pobrane WHERE Plik = 'Akcjefull'");
  EXPECT_TRUE(pobrane.Step());
  // Each used slot is updated twice, so a store with 3 used slots must log 6 of these lines.
  EXPECT_EQ(CountLines("UPDATE Indeks SET R9="), 2 * UsedSlots(header)) << "own rows and children per slot";
}

TEST_F(GroupDownload, FailedRequestsEndTheStepWithTheirOutcome) {
  struct Case {
    const char* faults;
    const char* outcome;
    // The step asks for the index, then the date list, then the archive. A failure in either of
    // the first two therefore leaves this at 0.
    int archiveRequests;
  } cases[] = {
      {"index fail 1\n", "EXCEPT Line 4889: Odp ZIP - CRC Error", 0},
      {"datelist fail 1\n", "EXCEPT Line 4889: CRC Error - Pobieranie DAT", 0},
      {"data fail 1\n", "EXCEPT Line 4889: Nie pobrałem danych Full", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.faults);
    // The service's record is not cleared between cases, so each case counts only what it adds.
    const int before = RequestsTo("get_zip_dane_pro");
    service_->SetFaults(c.faults);
    EXPECT_TRUE(PobierzDaneNew(*ctx_, "Akcje", "Akcje", true));
    EXPECT_EQ(CountLines(c.outcome), 1);
    EXPECT_EQ(RequestsTo("get_zip_dane_pro") - before, c.archiveRequests);
  }
  // Counted after the loop: over all three cases the line appears once.
  EXPECT_EQ(CountLines("EXCEPT Line 4425: Akcje bo Nie pobrałem danych"), 1);
  EXPECT_FALSE(machine_.FileExists(StorePath()));
}

TEST_F(GroupDownload, FailedArchiveKeepsTheExistingStore) {
  ASSERT_TRUE(PobierzDaneNew(*ctx_, "Akcje", "Akcje", true));
  const auto size = fs::file_size(machine_.HostPath(StorePath()));
  service_->SetFaults("data fail 1\n");
  EXPECT_TRUE(PobierzDaneNew(*ctx_, "Akcje", "Akcje", true));
  EXPECT_EQ(fs::file_size(machine_.HostPath(StorePath())), size);
  // The closing 0 marks a failed group; a completed one ends in 1.
  EXPECT_EQ(ui_.Calls().back(), "finished:Akcje:0");
}

TEST_F(GroupDownload, SilentRunsNeverCallTheUi) {
  ctx_->settings.Silent = true;
  EXPECT_TRUE(PobierzDaneNew(*ctx_, "Akcje", "Akcje", true));
  EXPECT_TRUE(ui_.Calls().empty());
  EXPECT_EQ(CountLines("EXCEPT Line 4889: pobrałem Full"), 1);
}

TEST_F(GroupDownload, DateListReader) {
  // Entry 7 exists beforehand with a ServerLast, to show that reading the list fills in its date
  // and leaves the other field alone.
  DaneArray table;
  table.FindOrAppend(7).ServerLast = 40000;
  // The two head lines give the same day in both accepted notations. Row 7 updates its entry and
  // row 9 is appended, but row 8 lacks the closing CR and is not taken, so the table ends with 2
  // entries, not 3.
  const DateListDates d = ReadDateList(
      *ctx_,
      "2013-04-05\r\n05.04.2013\r\n7.dat;2013-04-04;2010-01-01;\r\n9.dat;2013-04-03;\r\n8.dat;2013-04-02;",
      table);
  EXPECT_EQ(d.listDateA, DayNumber(2013, 4, 5));
  EXPECT_EQ(d.listDateB, DayNumber(2013, 4, 5));
  ASSERT_EQ(table.Size(), 2u) << "the last line has no CR";
  EXPECT_EQ(table.Entries()[0].DatListDate, DayNumber(2013, 4, 4));
  EXPECT_EQ(table.Entries()[0].ServerLast, 40000);
  EXPECT_EQ(table.Entries()[1].NRID, 9);
  EXPECT_EQ(table.Entries()[1].DatListDate, DayNumber(2013, 4, 3));
  // 31 February has a valid form but is no real day, and it must throw rather than roll over into
  // March.
  EXPECT_THROW(ReadDateList(*ctx_, "2013-02-31\r\n", table), std::invalid_argument);
}

TEST_F(GroupDownload, ProgressIsHandedOffPerThousandthOfTheAnnouncedSize) {
  const auto positions = [this] {
    std::vector<std::int64_t> out;
    for (const auto& c : ui_.Calls())
      if (c.rfind("pos:", 0) == 0) out.push_back(std::stoll(c.substr(4)));
    return out;
  };
  ctx_->NotifyProgressMax(1000000);
  // With a size of 1000000 one step is 1000 counts. Going up by 7 lands in every step: 7 falls in
  // step 0, 1001 in step 1, and 999999 in step 999. With the final 1000000 that makes at most 1001
  // positions.
  for (std::int64_t count = 7; count < 1000000; count += 7) ctx_->NotifyProgress(count);
  ctx_->NotifyProgress(1000000);
  const std::vector<std::int64_t> shown = positions();
  ASSERT_FALSE(shown.empty());
  EXPECT_LE(shown.size(), 1001u);
  EXPECT_GE(shown.size(), 1000u) << "every thousandth step is shown";
  EXPECT_EQ(shown.back(), 1000000) << "the end of the transfer is always shown";
  int repeats = 0;
  // Integer division gives the step, so 1001 and 1008 would both be step 1 and count as a repeat.
  for (std::size_t i = 1; i < shown.size(); ++i) repeats += shown[i] / 1000 == shown[i - 1] / 1000 ? 1 : 0;
  EXPECT_EQ(repeats, 0) << "a count within the thousandth already shown";

  // A new transfer starts its steps afresh; without a size every count goes.
  ctx_->NotifyProgressMax(0);
  for (std::int64_t count = 1; count <= 50; ++count) ctx_->NotifyProgress(count);
  // Earlier calls stay in the list, so the 50 unthrottled counts come on top of the positions
  // already shown.
  EXPECT_EQ(positions().size(), shown.size() + 50);
}

}  // namespace
}  // namespace vq
