// The catalogue from services whose answers the tests write themselves, on a
// loopback server of cpp-httplib: a Linux library here, so these stay off the
// Windows build.
#include <httplib.h>
#include <sqlite3.h>

#include <cstdio>
#include <functional>

#include "crypto/digest.h"
#include "loopback_server.h"
#include "platform/machine.h"
#include "service/catalogue.h"
#include "service_fixture.h"
#include "stores/step_transaction.h"

namespace vq::test {
namespace {

// A service that answers the catalogue with a body written by the test.
class CraftedCatalogue : public ServiceFixture {
 protected:
  void Serve(const std::string& body) {
    const std::string answer = MD5Hex(body) + "\n\r" + body + "<END>";
    craftedServer_.server.Post("/Mody/VQ/LstInwUTF.php",
                               [answer](const httplib::Request&, httplib::Response& res) {
                                 res.set_content(answer, "text/html; charset=utf-8");
                               });
    craftedServer_.Start();
    crafted_ = std::make_unique<ServiceSession>(craftedServer_.Host(), ProxySettings{}, cookies_);
  }
  ServiceContext CraftedContext() { return ServiceContext{*machine_, ui_, *crafted_, settings_, false}; }

  LoopbackServer craftedServer_;
  std::unique_ptr<ServiceSession> crafted_;
};

std::string Row(const std::string& lp, const std::string& name, const std::string& chngDt,
                const std::string& g3, const std::string& g6) {
  return lp + ";" + name + ";" + chngDt + ";10:00:00;2019-12-31;11:00:00;5;G1;G2;" + g3 + ";G4;G5;" + g6 +
         ";;A;";
}

TEST_F(CraftedCatalogue, DuplicatesQuotesMandatoryRowsAndAFinalRowWithoutLineEnd) {
  Serve("header;\n\r" + Row("1", "Dup", "2019-12-30", "First (US)", "0") + "\n\r" +
        Row("2", "Dup", "2019-12-31", "Second (US)", "0") + "\n\r" +
        Row("3", "Say \"hi\"", "2019-12-31", "Q", "0") + "\n\r" + Row("4", "Must", "2019-12-31", "M", "1") +
        "\n\r" + Row("5", "Tail", "2019-12-31", "T", "0") + "\n\r6;Short;");
  Store();
  ASSERT_TRUE(FetchGroupCatalogue(CraftedContext(), Store(), "C:\\ProgramData\\vantiqo\\"));
  EXPECT_EQ(Query("SELECT Name, Lp, G3, ChngDT, WL FROM LstGrp ORDER BY Lp"),
            "Dup|2|Second (US)|2019-12-31|\n"
            "Say \"hi\"|3|Q|2019-12-31|\n"
            "Must|4|M|2019-12-31|1\n"
            "Tail|5|T|2019-12-31|\n");
  EXPECT_TRUE(LogHas("Znalazlem w bazie : Dup"));
  EXPECT_TRUE(LogHas("Rózne daty PRN Dup"));
  EXPECT_FALSE(LogHas("Rózne daty ZIP Dup"));
}

TEST_F(CraftedCatalogue, AnswerWithoutCompleteRowsStillRefillsTheList) {
  Serve("header;\n\r");
  Store();
  ASSERT_TRUE(FetchGroupCatalogue(CraftedContext(), Store(), "C:\\ProgramData\\vantiqo\\"));
  EXPECT_EQ(Query("SELECT count(*) FROM LstGrp"), "0\n");
  EXPECT_EQ(ui_.Calls().back(), "refill");
}

// What another connection sees of LstGrp: only rows committed to the file.
std::string CommittedRows(const std::filesystem::path& storeFile) {
  SqlConnection other = SqlConnection::Open(storeFile);
  SqlStatement s(other, "SELECT Name, Lp, G3 FROM LstGrp ORDER BY Name");
  std::string out;
  while (s.Step()) out += s.ColumnText(0) + "|" + s.ColumnText(1) + "|" + s.ColumnText(2) + "\n";
  return out;
}

class LongCatalogue : public CraftedCatalogue {
 protected:
  static constexpr int kRows = 300;
  static std::string RowName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "G%03d", i);
    return name;
  }
  void ServeLong() {
    std::string body = "header;";
    for (int i = 1; i <= kRows; ++i)
      body += "\n\r" + Row(std::to_string(i), RowName(i), "2019-12-31", "T", "0");
    Serve(body);
    Store();
  }
  std::filesystem::path StoreFile() {
    return machine_->HostPath("C:\\ProgramData\\vantiqo\\Settings\\settings.db");
  }
  int PumpsDuringMerge() const { return pumpsInMerge_; }
  // Counts the pending-events calls from the start of the merge on, and
  // calls `action` with each one's number.
  void OnMergePump(std::function<void(int)> action) {
    ui_.onPendingEvents = [this, action](int) {
      if (!LogHas("Przepisalem STR do tablicy")) return;
      action(++pumpsInMerge_);
    };
  }
  int pumpsInMerge_ = 0;
};

TEST_F(LongCatalogue, ALongMergeCommitsOnceAndLetsEventsRunBetweenRows) {
  ServeLong();
  OnMergePump([](int) {});
  ASSERT_TRUE(FetchGroupCatalogue(CraftedContext(), Store(), "C:\\ProgramData\\vantiqo\\"));
  EXPECT_GE(PumpsDuringMerge(), kRows / EventPacer::kRowsPerBreath);
  EXPECT_EQ(sqlite3_get_autocommit(Store().Handle()), 1) << "a transaction was left open";
  EXPECT_EQ(Query("SELECT count(*) FROM LstGrp"), std::to_string(kRows) + "\n");
  EXPECT_EQ(CommittedRows(StoreFile()), Query("SELECT Name, Lp, G3 FROM LstGrp ORDER BY Name"));
  EXPECT_EQ(ui_.Calls().back(), "refill");
}

// "Cancel" between rows ends the merge as it ends a request: the rows merged
// so far stay committed, no later row is touched, the list is not refilled.
TEST_F(LongCatalogue, CancelDuringTheMergeKeepsTheRowsMergedSoFar) {
  ServeLong();
  OnMergePump([](int pumpInMerge) {
    if (pumpInMerge == 2) SetProgramClosing(true);
  });
  const std::size_t callsBefore = ui_.Calls().size();
  EXPECT_TRUE(FetchGroupCatalogue(CraftedContext(), Store(), "C:\\ProgramData\\vantiqo\\"));
  EXPECT_EQ(PumpsDuringMerge(), 2);
  EXPECT_EQ(sqlite3_get_autocommit(Store().Handle()), 1) << "a transaction was left open";
  const std::string committed = CommittedRows(StoreFile());
  std::string expected;
  int merged = 0;
  while (merged < kRows && LogHas("Przerabiam : " + RowName(merged + 1))) {
    ++merged;
    expected += RowName(merged) + "|" + std::to_string(merged) + "|T\n";
  }
  EXPECT_GE(merged, 1);
  EXPECT_LT(merged, kRows);
  EXPECT_EQ(committed, expected);
  const auto calls = ui_.Calls();
  EXPECT_EQ(std::find(calls.begin() + static_cast<long>(callsBefore), calls.end(), "refill"), calls.end());
}

// A store failure half-way (here: the mandatory row's update names a column
// the table lacks) keeps the rows merged before it, committed, as it always
// has; the failure is logged as before.
TEST_F(CraftedCatalogue, AFailureHalfWayKeepsTheRowsMergedBeforeIt) {
  Serve("header;\n\r" + Row("1", "A", "2019-12-31", "First", "0") + "\n\r" +
        Row("2", "B", "2019-12-31", "Second", "0") + "\n\r" + Row("3", "Must", "2019-12-31", "M", "1") +
        "\n\r" + Row("4", "C", "2019-12-31", "Third", "0"));
  std::string columns;
  {
    SqlStatement info(Store(), "PRAGMA table_info(LstGrp)");
    while (info.Step())
      if (info.ColumnText(1) != "WL") columns += (columns.empty() ? "" : ", ") + info.ColumnText(1);
  }
  Store().Execute("DROP TABLE LstGrp; CREATE TABLE LstGrp (" + columns + ")");
  EXPECT_TRUE(FetchGroupCatalogue(CraftedContext(), Store(), "C:\\ProgramData\\vantiqo\\"));
  EXPECT_EQ(sqlite3_get_autocommit(Store().Handle()), 1) << "a transaction was left open";
  bool failureLogged = false;
  for (const auto& line : ui_.LogLines())
    failureLogged = failureLogged || line.rfind("Błąd podczas pobierania listy inwestycji : ", 0) == 0;
  EXPECT_TRUE(failureLogged);
  // "Must" was inserted before its update failed; "C" was never reached.
  EXPECT_EQ(CommittedRows(machine_->HostPath("C:\\ProgramData\\vantiqo\\Settings\\settings.db")),
            "A|1|First\nB|2|Second\nMust||\n");
  EXPECT_FALSE(LogHas("Przerabiam : C"));
}

}  // namespace
}  // namespace vq::test
