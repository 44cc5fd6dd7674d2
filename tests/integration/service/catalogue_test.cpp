#include "service/catalogue.h"

#include <httplib.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <functional>

#include "crypto/digest.h"
#include "eventually.h"
#include "loopback_server.h"
#include "platform/machine.h"
#include "service_fixture.h"
#include "stores/step_transaction.h"

namespace vq::test {
namespace {

class Catalogue : public ServiceFixture {};

TEST_F(Catalogue, TinyCatalogueRebuildsLstGrp) {
  Store();
  ASSERT_TRUE(FetchGroupCatalogue(Context(), Store(), "C:\\ProgramData\\vantiqo\\"));
  EXPECT_EQ(
      Query("SELECT Name, G3, G6, WL, NI, NP, NZ, OnSRV FROM LstGrp WHERE Name IN ('US_Fund_01', 'Waluty') "
            "ORDER BY Name"),
      "US_Fund_01|US Equity Funds 1 (US)|0||1|1|1|1\n"
      "Waluty|Kursy walut|1|1|1|1|1|1\n");
  EXPECT_EQ(Query("SELECT G3 FROM LstGrp WHERE Name = 'PL_Fund_01'"), "Fundusze dłużne 1\n");
  for (const char* line :
       {"PobierzLstInw", "sprawdzona baza", "MD5 - OK (PobierzLstInw) ", "Przepisalem STR do tablicy",
        "Przerabiam : US_Fund_01", "Nowa Inwestycja : US_Fund_01", "Po petli"}) {
    EXPECT_TRUE(LogHas(line)) << line;
  }
  EXPECT_EQ(ui_.Calls().back(), "refill");
  EXPECT_TRUE(machine_->ReadString(RegRoot::LocalMachine, "SOFTWARE\\Ostrel\\vantiqo", "LastUpdate_Data"));
  // A second run empties and rebuilds the table the same way.
  const std::string before = Query("SELECT * FROM LstGrp ORDER BY Name");
  ASSERT_TRUE(FetchGroupCatalogue(Context(), Store(), "C:\\ProgramData\\vantiqo\\"));
  EXPECT_EQ(Query("SELECT * FROM LstGrp ORDER BY Name"), before);
}

TEST_F(Catalogue, FaultsOfTheAnswer) {
  Store();
  struct Case {
    const char* faults;
    bool result;
    std::size_t requests;
    bool refilled;
  } cases[] = {
      {"catalogue fail 4\n", false, 4, false},
      {"catalogue wrong-digest 3\n", true, 4, true},
      {"catalogue msg 1\n", true, 1, false},
  };
  for (const auto& c : cases) {
    service_->SetFaults(c.faults);
    const std::size_t before = Requests("catalogue").size();
    const std::size_t refills = ui_.Calls().size();
    EXPECT_EQ(FetchGroupCatalogue(Context(), Store(), "C:\\ProgramData\\vantiqo\\"), c.result) << c.faults;
    EXPECT_EQ(Requests("catalogue").size() - before, c.requests) << c.faults;
    const auto calls = ui_.Calls();
    EXPECT_EQ(std::find(calls.begin() + static_cast<long>(refills), calls.end(), "refill") != calls.end(),
              c.refilled)
        << c.faults;
    if (!c.result || std::string(c.faults).find("msg") != std::string::npos) {
      EXPECT_EQ(Query("SELECT count(*) FROM LstGrp"), "0\n") << c.faults;  // emptied, nothing merged
    }
  }
}

// The read time-out is 10 s of silence: a 9 s answer is taken, an 11.5 s one
// is given up after 10 s and the next attempt gets the answer.
struct ReadTimeOutCase {
  int delayMs;
  std::size_t requests;
  friend void PrintTo(const ReadTimeOutCase& c, std::ostream* out) { *out << c.delayMs << " ms"; }
};

class CatalogueReadTimeOut : public Catalogue, public ::testing::WithParamInterface<ReadTimeOutCase> {};

TEST_P(CatalogueReadTimeOut, AnswerLaterThanTenSecondsIsRetried) {
  Store();
  service_->SetFaults("catalogue delay 1 " + std::to_string(GetParam().delayMs) + "\n");
  ASSERT_TRUE(FetchGroupCatalogue(Context(), Store(), "C:\\ProgramData\\vantiqo\\"));
  // A refused request reaches the record only when its late answer leaves.
  Eventually([&] { return Requests("catalogue").size() >= GetParam().requests; }, std::chrono::seconds(5));
  EXPECT_EQ(Requests("catalogue").size(), GetParam().requests);
  EXPECT_GT(std::stoi(Query("SELECT count(*) FROM LstGrp")), 0);
}

INSTANTIATE_TEST_SUITE_P(Delays, CatalogueReadTimeOut,
                         ::testing::Values(ReadTimeOutCase{9000, 1}, ReadTimeOutCase{11500, 2}),
                         [](const auto& info) { return std::to_string(info.param.delayMs) + "ms"; });

TEST_F(Catalogue, ASlowAnswerKeepsTheWindowAliveAndClosingEndsTheAttempts) {
  Store();
  service_->SetFaults("catalogue delay 1 1000\n");
  ASSERT_TRUE(FetchGroupCatalogue(Context(), Store(), "C:\\ProgramData\\vantiqo\\"));
  EXPECT_GE(ui_.PendingEventCalls(), 10);

  service_->SetFaults("catalogue delay 1 1001\n");
  const int start = ui_.PendingEventCalls();
  ui_.onPendingEvents = [start](int n) {
    if (n == start + 3) SetProgramClosing(true);
  };
  const std::size_t before = Requests("catalogue").size();
  EXPECT_FALSE(FetchGroupCatalogue(Context(), Store(), "C:\\ProgramData\\vantiqo\\"));
  EXPECT_EQ(ui_.PendingEventCalls(), start + 3);
  // The delayed answer of the one request still reaches the record; no second attempt follows it.
  // Stopping the service lets every answer in progress finish (and be recorded) first.
  service_->server().Stop();
  EXPECT_EQ(Requests("catalogue").size() - before, 1u);
}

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
