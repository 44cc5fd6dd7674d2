// The network link the stand-in service plays for the benchmarks: round
// trips for a connection's handshake and for every answer, bandwidth both
// ways, and connections kept for many requests. Only lower bounds of time
// are asserted (what the service must wait), plus the shape: a kept
// connection saves the handshake's round trip.
#include <gtest/gtest.h>

#include <chrono>

#include "client.h"
#include "eventually.h"
#include "net/answer_envelope.h"
#include "net/cookie_store.h"
#include "net/service_session.h"
#include "record_number.h"

namespace vq::standin {
namespace {

using Clock = std::chrono::steady_clock;
using test::Fields;
using vq::test::RecordNumber;

std::chrono::milliseconds Since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

TEST(StandinLink, AFreshConnectionCostsTwoRoundTripsAKeptOneOne) {
  constexpr int kRtt = 300;
  StandinFixture service(PresetOptions("tiny"), Settings::FromEnvironment(), LinkOptions{kRtt, 0});
  httplib::Client client("127.0.0.1", service.port());
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  client.set_read_timeout(10, 0);

  auto start = Clock::now();
  ASSERT_TRUE(client.Post("/Mody/VQ/LstInwUTF.php", Fields({{"c", "c"}})));
  const auto fresh = Since(start);
  start = Clock::now();
  ASSERT_TRUE(client.Post("/Mody/VQ/LstInwUTF.php", Fields({{"c", "c"}})));
  const auto kept = Since(start);

  EXPECT_GE(fresh.count(), 2 * kRtt);
  EXPECT_GE(kept.count(), kRtt);
  // The kept connection skips the handshake: a whole round trip of margin.
  EXPECT_LT(kept.count(), fresh.count());
  EXPECT_EQ(service.server().ConnectionsOpened(), 1);
  const auto lines = service.RecordLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(RecordNumber(lines[0], "connection"), 1);
  EXPECT_EQ(RecordNumber(lines[1], "connection"), 1);
  EXPECT_EQ(RecordNumber(lines[0], "connection_request"), 1);
  EXPECT_EQ(RecordNumber(lines[1], "connection_request"), 2);
}

TEST(StandinLink, BothDirectionsArePacedToTheBandwidth) {
  // 2 Mbit/s: 250 bytes a millisecond each way.
  StandinFixture service(PresetOptions("tiny"), Settings::FromEnvironment(), LinkOptions{0, 2.0});
  const std::string archive = *ReadWholeFile(service.dataDir() / "programs" / "UpdGUI.zip");
  ASSERT_GE(archive.size(), 50000u);  // long enough on the link to tell
  const std::string pad(100000, 'u');
  struct Case {
    const char* what;
    const char* script;
    httplib::MultipartFormDataItems items;
    std::size_t bytesUp, bytesDown;
  };
  const Case cases[] = {
      {"upload", "LstFilesUTF.php", Fields({{"Beta", "0"}, {"c", "c"}, {"pad", pad}}), pad.size(), 0},
      {"answer", "get_zip.php", Fields({{"FILE", "UpdGUI"}, {"c", "c"}}), 0, archive.size()},
  };
  for (const Case& c : cases) {
    const auto start = Clock::now();
    const auto res = test::PostForm(service, c.script, c.items);
    const auto took = Since(start);
    ASSERT_TRUE(res) << c.what;
    ASSERT_EQ(res->status, 200) << c.what;
    EXPECT_GE(took.count(), static_cast<long long>((c.bytesUp + c.bytesDown) / 250)) << c.what;
    EXPECT_GE(RecordNumber(service.RecordLines().back(), "bytes_in"), static_cast<long long>(c.bytesUp))
        << c.what;
    if (c.bytesDown > 0) {
      EXPECT_EQ(res->body, archive);  // the paced answer arrives whole
    }
  }
}

TEST(StandinLink, AConnectionCarriesAHundredRequestsAndMore) {
  StandinFixture service;
  httplib::Client client("127.0.0.1", service.port());
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  for (int i = 0; i < 120; ++i) {
    const auto res = client.Post("/Mody/VQ/LstFilesUTF.php", Fields({{"Beta", "0"}, {"c", "c"}}));
    ASSERT_TRUE(res) << i;
    ASSERT_EQ(res->status, 200) << i;
  }
  EXPECT_EQ(service.server().ConnectionsOpened(), 1);
  EXPECT_EQ(RecordNumber(service.RecordLines().back(), "connection_request"), 120);
}

// The service closes an idle connection that the client keeps: the client's
// next request goes out on a new one and still succeeds at its first try.
TEST(StandinLink, AConnectionTheServiceClosedIsReplacedWithoutAFailedAttempt) {
  LinkOptions link;
  link.keepAliveTimeoutS = 1;
  StandinFixture service(PresetOptions("tiny"), Settings::FromEnvironment(), link);
  CookieStore cookies;
  ServiceSession session(service.ServiceHost(), {}, cookies);
  const auto fetch = [&] {
    return NET_PobierzForm(session, "/Mody/VQ/LstFilesUTF.php", {{"Beta", "0"}, {"c", "c"}}, false, nullptr);
  };
  ASSERT_TRUE(CheckAnswerDigest(CutAtEnd(fetch())));
  ASSERT_TRUE(CheckAnswerDigest(CutAtEnd(fetch())));
  EXPECT_EQ(service.server().ConnectionsOpened(), 1);  // kept between the two
  ASSERT_TRUE(vq::test::Eventually([&] { return service.server().ConnectionsClosed() == 1; }));
  const std::string again = fetch();
  EXPECT_EQ(again.rfind("ERR", 0), std::string::npos) << again;
  EXPECT_TRUE(CheckAnswerDigest(CutAtEnd(again)));
  EXPECT_EQ(service.server().ConnectionsOpened(), 2);
  EXPECT_EQ(service.RecordLines().size(), 3u);  // each request reached the service once
}

}  // namespace
}  // namespace vq::standin
