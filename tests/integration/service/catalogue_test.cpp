#include "service/catalogue.h"

#include <httplib.h>

#include <chrono>

#include "crypto/digest.h"
#include "eventually.h"
#include "loopback_server.h"
#include "platform/machine.h"
#include "service_fixture.h"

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

}  // namespace
}  // namespace vq::test
