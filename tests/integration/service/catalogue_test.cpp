/*
 * Runs FetchGroupCatalogue against the fixture's service and checks the rows left in LstGrp, the
 * catalogue requests the service recorded and the calls that reached ui_. Faults are set on the
 * service just before a fetch, so a test steers the answers and not the client. Requests and ui_
 * calls pile up within a test, so tests that fetch repeatedly compare against a count taken
 * beforehand.
 */
#include "service/catalogue.h"

#include <algorithm>
#include <chrono>

#include "eventually.h"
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
  // Four attempts are the limit: four failures use them up and the fetch returns false, while
  // three wrong digests leave the fourth answer to be taken, hence 4 requests in both cases. A
  // message ends the fetch after 1 request and still returns true, but without a refill.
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
    // The search starts at the old call count; otherwise the refill of the wrong-digest case would
    // be found again in the message case.
    EXPECT_EQ(std::find(calls.begin() + static_cast<long>(refills), calls.end(), "refill") != calls.end(),
              c.refilled)
        << c.faults;
    // The message case follows one that merged a catalogue, so its 0 rows show that the table is
    // emptied even when no catalogue arrives.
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
  // GoogleTest finds this by argument lookup and prints "9000 ms" instead of the raw bytes of the
  // struct.
  friend void PrintTo(const ReadTimeOutCase& c, std::ostream* out) { *out << c.delayMs << " ms"; }
};

class CatalogueReadTimeOut : public Catalogue, public ::testing::WithParamInterface<ReadTimeOutCase> {};

TEST_P(CatalogueReadTimeOut, AnswerLaterThanTenSecondsIsRetried) {
  Store();
  service_->SetFaults("catalogue delay 1 " + std::to_string(GetParam().delayMs) + "\n");
  ASSERT_TRUE(FetchGroupCatalogue(Context(), Store(), "C:\\ProgramData\\vantiqo\\"));
  // A refused request reaches the record only when its late answer leaves.
  Eventually([&] { return Requests("catalogue").size() >= GetParam().requests; }, std::chrono::seconds(5));
  // The wait above stops at "at least", so the exact count is checked here. For 11500 ms the first
  // answer leaves about 1.5 s after its attempt is given up, well within the 5 s allowed.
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
  // Ten calls during a 1000 ms delay mean that events run about every 100 ms or more often.
  EXPECT_GE(ui_.PendingEventCalls(), 10);

  service_->SetFaults("catalogue delay 1 1001\n");
  const int start = ui_.PendingEventCalls();
  // The hook receives the running total of calls, hence the offset from start: with start at 12,
  // closing is set in call 15.
  ui_.onPendingEvents = [start](int n) {
    if (n == start + 3) SetProgramClosing(true);
  };
  const std::size_t before = Requests("catalogue").size();
  EXPECT_FALSE(FetchGroupCatalogue(Context(), Store(), "C:\\ProgramData\\vantiqo\\"));
  // Equality shows that the wait ends with the very call that set closing, with no further round
  // of events.
  EXPECT_EQ(ui_.PendingEventCalls(), start + 3);
  // The delayed answer of the one request still reaches the record; no second attempt follows it.
  service_->Settle();
  EXPECT_EQ(Requests("catalogue").size() - before, 1u);
}

}  // namespace
}  // namespace vq::test
