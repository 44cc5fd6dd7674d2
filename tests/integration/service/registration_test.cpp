/*
 * Drives SendRegistration against the local service and judges it from three sides: the service's
 * record of requests, the values left under the machine's registry key, and the user interface's
 * log lines. Tests that send write the store first; several also set faults and compare the number
 * of requests with the outcome. The last two pass answer text of their own to DopisacDoRejestru,
 * to pin down which lines become machine values.
 */
#include "service/registration.h"

#include <set>

#include "identity_fields.h"
#include "net/answer_envelope.h"
#include "platform/machine.h"
#include "record_number.h"
#include "registration_fixture.h"

namespace vq::test {
namespace {

TEST_F(Registration, TheServiceDeciphersEveryFieldAndReadsTheStore) {
  WriteStore();
  // Both values must be in place before sending, as field "5" is expected to join them into "pl-PL
  // Polska;".
  machine_->WriteString(RegRoot::CurrentUser, "Control Panel\\International", "LocaleName", "pl-PL");
  machine_->WriteString(RegRoot::CurrentUser, "Control Panel\\International", "sCountry", "Polska");
  ASSERT_TRUE(SendRegistration(Context(), Account(), ProxySettings{}));
  const auto requests = Requests("register");
  ASSERT_EQ(requests.size(), 1u);
  const std::string& r = requests[0];
  std::vector<std::string> expectedParts = IdentityFields(*machine_);
  for (const char* expected :
       {R"(["5","pl-PL Polska;"])", R"(["6","jan@example.com;"])", R"(["11","8_2_0;"])",
        R"(["8","vantiqo;"])", R"("read":true)", R"("accepted":true)", R"("filename":"reg.db")",
        R"("content_type":"image/gif")"}) {
    expectedParts.push_back(expected);
  }
  for (const std::string& expected : expectedParts) {
    EXPECT_NE(r.find(expected), std::string::npos) << expected << "\n" << r;
  }
  // Field "12" gives back the stamp: 14 digits.
  const auto stamp = r.find("\"stamp\":\"");
  ASSERT_NE(stamp, std::string::npos);
  // The searched text is 9 characters long, so the substring starts at the first digit. Its 15
  // characters reach one past the stamp: a closing quote at index 14 means exactly 14 characters
  // before it.
  EXPECT_EQ(r.substr(stamp + 9, 15).find('"'), 14u);

  EXPECT_EQ(Hklm("MainCode"), MachineCodeOf(*machine_, settings_));
  EXPECT_EQ(Hklm("BC"), "PLN");
  EXPECT_EQ(Hklm("Proxy"), "0");
  // Without a proxy, Proxy is written as "0" while PA is left out altogether, not written empty.
  EXPECT_EQ(Hklm("PA"), "<none>");
  EXPECT_FALSE(cookies_.Cookies().empty());
  EXPECT_EQ(ui_.LogLines().front(), "wyslij 0");
  // The service's cookie goes back with every later request of the session.
  NET_PobierzForm(*session_, "/Mody/VQ/LstInwUTF.php", {{"c", "c"}}, false, &ui_);
  ASSERT_EQ(Requests("catalogue").size(), 1u);
  EXPECT_NE(Requests("catalogue")[0].find(R"("cookies":{"VQSESSION")"), std::string::npos)
      << Requests("catalogue")[0];
}

TEST_F(Registration, ProxySettingsAreKeptWithTheRegistration) {
  WriteStore();
  // The proxy is used for the request too: point it at the service itself.
  ProxySettings proxy{true, "127.0.0.1", std::to_string(service_->port())};
  // The .invalid domain is reserved and does not resolve, so the request can reach the service
  // only by way of the proxy.
  ServiceSession viaProxy("registration.invalid", proxy, cookies_);
  ServiceContext ctx{*machine_, ui_, viaProxy, settings_, false};
  ASSERT_TRUE(SendRegistration(ctx, Account(), proxy));
  EXPECT_EQ(Hklm("Proxy"), "1");
  EXPECT_EQ(Hklm("PA"), "127.0.0.1");
  EXPECT_EQ(Hklm("PP"), std::to_string(service_->port()));
}

// Four failures in a row end the call with false after 4 requests, while two wrong digests cost
// two requests and the third succeeds. A refusal is not tried again. A missing cookie also ends in
// false after one request, yet by then the machine values are written.
TEST_F(Registration, OutcomesOfFaults) {
  struct Case {
    const char* faults;
    bool result;
    std::size_t requests;
    bool valuesWritten;
  } cases[] = {
      {"register refuse 1\n", false, 1, false},     {"register no-cookie 1\n", false, 1, true},
      {"register fail 4\n", false, 4, false},       {"register wrong-digest 2\n", true, 3, true},
      {"register short-digest 1\n", true, 1, true},
  };
  WriteStore();
  for (const auto& c : cases) {
    service_->SetFaults(c.faults);
    // Without this, values written for one row would still be there for a later row that expects
    // none.
    machine_->DeleteKey(RegRoot::LocalMachine, "SOFTWARE\\Ostrel\\vantiqo");
    // The service's record grows over all the rows, so each row counts only what it added.
    const std::size_t before = Requests("register").size();
    // A cookie store of its own keeps one row's cookies out of the next, which matters where
    // failure is expected because no cookie came.
    CookieStore fresh;
    ServiceSession session(settings_.serviceHost, {}, fresh);
    ServiceContext ctx{*machine_, ui_, session, settings_, false};
    EXPECT_EQ(SendRegistration(ctx, Account(), ProxySettings{}), c.result) << c.faults;
    EXPECT_EQ(Requests("register").size() - before, c.requests) << c.faults;
    EXPECT_EQ(Hklm("MainCode") != "<none>", c.valuesWritten) << c.faults;
  }
  EXPECT_TRUE(LogHas("Brak połączenia z serwerem!"));
}

TEST_F(Registration, AttemptsUseFreshStamps) {
  WriteStore();
  service_->SetFaults("register wrong-digest 1\n");
  int second = 0;
  // Each reading moves the clock on by one second. Stamps ending in 00 and 01 therefore also show
  // that the first attempt read it just once.
  const auto clock = [&] { return LocalTime{2019, 12, 31, 23, 59, second++}; };
  ASSERT_TRUE(SendRegistration(Context(), Account(), ProxySettings{}, clock));
  const auto requests = Requests("register");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[0].find("\"stamp\":\"20191231235900\""), std::string::npos);
  EXPECT_NE(requests[1].find("\"stamp\":\"20191231235901\""), std::string::npos);
}

// Every registration attempt opens a connection of its own: on a kept one
// that the service has just closed, the client could send it a second time.
// The requests around it keep their connection.
TEST_F(Registration, EachAttemptOpensItsOwnConnectionWhileOtherRequestsKeepOne) {
  WriteStore();
  const auto catalogue = [&] {
    EXPECT_TRUE(CheckAnswerDigest(
        CutAtEnd(NET_PobierzForm(*session_, "/Mody/VQ/LstInwUTF.php", {{"c", "c"}}, false, &ui_))));
  };
  catalogue();  // leaves a connection to take
  service_->SetFaults("register wrong-digest 1\n");
  ASSERT_TRUE(SendRegistration(Context(), Account(), ProxySettings{}));
  catalogue();
  catalogue();
  const auto lines = service_->RecordLines();
  // In order: a catalogue request, two registration attempts (the first got a wrong digest), and
  // two more catalogue requests.
  ASSERT_EQ(lines.size(), 5u);
  std::set<long long> connections;
  for (const std::string& line : lines) {
    const long long connection = RecordNumber(line, "connection");
    ASSERT_GT(connection, 0) << line;
    if (line.find(R"("endpoint":"register")") != std::string::npos) {
      EXPECT_EQ(RecordNumber(line, "connection_request"), 1) << "request " << RecordNumber(line, "seq");
      // Being the first request on its connection, and on a number not seen in earlier lines,
      // marks the connection as newly opened for this attempt.
      EXPECT_EQ(connections.count(connection), 0u) << "request " << RecordNumber(line, "seq");
    }
    connections.insert(connection);
  }
  // The last two requests follow each other on one connection. With only 3 connections in the set,
  // the first of them cannot have opened a fourth after the registrations.
  EXPECT_EQ(RecordNumber(lines[4], "connection"), RecordNumber(lines[3], "connection"));
  EXPECT_EQ(RecordNumber(lines[4], "connection_request"), RecordNumber(lines[3], "connection_request") + 1);
  EXPECT_EQ(connections.size(), 3u);  // the catalogue's, one per registration attempt
}

// The service takes a request, then closes the connection before answering.
// On a kept connection the client sends the request again on a new one and
// the caller's attempt still succeeds; a registration attempt is never sent
// twice: it fails, and the next attempt goes out.
TEST_F(Registration, AHangupCostsAKeptRequestNoAttemptAndARegistrationOne) {
  WriteStore();
  const auto catalogue = [&] {
    return NET_PobierzForm(*session_, "/Mody/VQ/LstInwUTF.php", {{"c", "c"}}, false, &ui_);
  };
  ASSERT_TRUE(CheckAnswerDigest(CutAtEnd(catalogue())));  // leaves a kept connection
  service_->SetFaults("catalogue hangup 1\n");
  const std::string again = catalogue();
  EXPECT_TRUE(CheckAnswerDigest(CutAtEnd(again))) << again;
  const auto catalogues = Requests("catalogue");
  ASSERT_EQ(catalogues.size(), 3u);  // the first, the one hung up, the same again
  EXPECT_NE(catalogues[1].find(R"("fault":"hangup")"), std::string::npos);
  EXPECT_NE(RecordNumber(catalogues[2], "connection"), RecordNumber(catalogues[1], "connection"));

  service_->SetFaults("register hangup 1\n");
  ASSERT_TRUE(SendRegistration(Context(), Account(), ProxySettings{}));
  EXPECT_EQ(Requests("register").size(), 2u);
  EXPECT_TRUE(LogHas("wyslij 0"));
  // Two records alone would also fit a silent resend within attempt 0; this line shows that the
  // second request was an attempt of its own.
  EXPECT_TRUE(LogHas("wyslij 1"));
}

TEST_F(Registration, AnswerLinesBecomeMachineValues) {
  const std::string longValue(250, 'v');
  // Lines are parted by "\n\r", and the last one counts without it. A repeated name keeps its
  // later value, so A ends as "2", and a value of 250 characters is cut to 200.
  DopisacDoRejestru(*machine_, "A;1\n\rB;" + longValue + "\n\rA;2\n\rLast;no line end");
  EXPECT_EQ(Hklm("A"), "2");
  EXPECT_EQ(Hklm("B"), std::string(200, 'v'));
  EXPECT_EQ(Hklm("Last"), "no line end");
  // The bytes below spell the Polish word only in code page 1250. The skip leaves the checks above
  // in force.
  if (machine_->AnsiCodePage() != 1250)
    GTEST_SKIP() << "the machine's ANSI code page is " << machine_->AnsiCodePage() << ", not 1250";
  DopisacDoRejestru(*machine_, "Pol;\xB3\xF3\x64\x9F\n\r");  // ANSI 1250 "łódź"
  EXPECT_EQ(Hklm("Pol"), "łódź");
}

TEST_F(Registration, AnswerLinesNeverSetTheValuesTheInstallationWritesItself) {
  for (const char* name : {"Katalog", "Wersja", "Proxy", "PA", "BC"})
    machine_->WriteString(RegRoot::LocalMachine, "SOFTWARE\\Ostrel\\vantiqo", name, "own");
  std::vector<std::string> log;
  // WERSJA differs from the stored name only in case and must be passed over too, since registry
  // value names ignore case.
  DopisacDoRejestru(*machine_,
                    "Katalog;C:\\victim\\\n\rWERSJA;1\n\rProxy;1\n\rPA;evil\n\rBC;XXX\n\rPE;1\n\r"
                    "LastUpdate_Data;2001-01-01\n\rMainCode;abc\n\rKatalogi;kept",
                    [&log](std::string_view line) { log.emplace_back(line); });
  for (const char* name : {"Katalog", "Wersja", "Proxy", "PA", "BC"}) EXPECT_EQ(Hklm(name), "own") << name;
  // PE and LastUpdate_Data had no value beforehand, so protection does not depend on a value being
  // there already.
  EXPECT_EQ(Hklm("PE"), "<none>");
  EXPECT_EQ(Hklm("LastUpdate_Data"), "<none>");
  // Every other name is the service's, a similar one included.
  EXPECT_EQ(Hklm("MainCode"), "abc");
  EXPECT_EQ(Hklm("Katalogi"), "kept");
  const std::string prefix = "Pomijam wartość rejestru należącą do instalacji : ";
  // Skipped names are logged in the answer's order and spelling; accepted ones leave no line.
  EXPECT_EQ(log,
            (std::vector<std::string>{prefix + "Katalog", prefix + "WERSJA", prefix + "Proxy", prefix + "PA",
                                      prefix + "BC", prefix + "PE", prefix + "LastUpdate_Data"}));
}

}  // namespace
}  // namespace vq::test
