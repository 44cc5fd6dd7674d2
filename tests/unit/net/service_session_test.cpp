/*
 * Runs the service's form, upload and download operations against an HTTP server on the loopback
 * address and checks both what the server receives and what the caller gets back. A test registers
 * its routes, starts the server, builds a session on a shared cookie store and sends requests; the
 * handlers record headers, targets and client ports. Those ports show which requests shared a
 * connection. Covered are the failure texts, body buffers, progress and event pumping, proxy
 * choice, cookies, time-outs and answer decoding.
 */
#include "net/service_session.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "loopback_server.h"
#include "net/cookie_store.h"
#include "recording_ui.h"
#include "temp_folder.h"

namespace vq {
namespace {

// Builds a one-entry archive in memory and returns its bytes. The entry refers to content without
// copying it, so content has to stay alive until zip_close writes the archive.
std::string ZipWithFirstEntry(const std::string& name, const std::string& content) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  // zip_close releases the archive's reference to the buffer; this extra one keeps the buffer
  // alive for reading, and zip_source_free below gives it back.
  zip_source_keep(buffer);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  zip_source_t* entry = zip_source_buffer(archive, content.data(), content.size(), 0);
  zip_file_add(archive, name.c_str(), entry, ZIP_FL_ENC_UTF_8);
  zip_close(archive);
  zip_source_open(buffer);
  // The size is known only once the archive is written, so it is taken from the end position
  // before rewinding to read.
  zip_source_seek(buffer, 0, SEEK_END);
  const auto size = zip_source_tell(buffer);
  zip_source_seek(buffer, 0, SEEK_SET);
  std::string out(static_cast<std::size_t>(size), '\0');
  zip_source_read(buffer, out.data(), out.size());
  zip_source_close(buffer);
  zip_source_free(buffer);
  return out;
}

class ServiceSessionRequests : public ::testing::Test {
 protected:
  test::ClosingFlagGuard closing_;
  test::TempFolder folder_;
  std::filesystem::path dir_ = folder_.path();
  test::LoopbackServer srv_;
  CookieStore cookies_;
  test::RecordingUserInterface ui_;
};

TEST_F(ServiceSessionRequests, PostsFieldsInOrderWithTheFixedHeaders) {
  std::vector<std::string> names;
  httplib::Headers seen;
  std::string fileContent, fileName;
  srv_.server.Post("/Mody/VQ/LstFilesUTF.php", [&](const httplib::Request& req, httplib::Response& res,
                                                   const httplib::ContentReader& read) {
    seen = req.headers;
    // The parser announces a part first and then hands over its bytes, possibly in several pieces,
    // so the part's name is remembered and the bytes are appended.
    std::string current;
    read(
        [&](const httplib::MultipartFormData& part) {
          names.push_back(part.name);
          current = part.name;
          if (part.name == "plik") fileName = part.filename;
          return true;
        },
        [&](const char* data, size_t n) {
          if (current == "plik") fileContent.append(data, n);
          return true;
        });
    res.set_content("answer", "text/plain");
  });
  // The routes are registered before the server starts, so no request can arrive while the handler
  // table is still changing.
  srv_.Start();
  ServiceSession session(srv_.Host(), {}, cookies_);
  EXPECT_EQ(NET_PobierzForm(session, "/Mody/VQ/LstFilesUTF.php", {{"Beta", "0"}, {"c", "c"}}, false, &ui_),
            "answer");
  EXPECT_EQ(names, (std::vector<std::string>{"Beta", "c"}));
  EXPECT_EQ(seen.find("Proxy-Connection")->second, "Keep-Alive");
  EXPECT_EQ(seen.find("Cache-control")->second, "no-cache");
  EXPECT_EQ(seen.find("Pragma")->second, "no-cache");
  // The referrer is the address of the request itself, not of an earlier page.
  EXPECT_EQ(seen.find("Referer")->second, "http://" + srv_.Host() + "/Mody/VQ/LstFilesUTF.php");
  // rfind with position 0 can match only at the start, so this is a prefix test; the boundary
  // after it is left open.
  EXPECT_EQ(seen.find("Content-Type")->second.rfind("multipart/form-data; boundary=", 0), 0u);

  { std::ofstream(dir_ / "reg.db", std::ios::binary) << "store-bytes"; }
  names.clear();
  WyslijRequest(session, "/Mody/VQ/LstFilesUTF.php", {{"MAX_FILE_SIZE", "100000"}, {"5", "x"}},
                FilePart{"plik", dir_ / "reg.db", "application/octet-stream"}, 1250, &ui_);
  // The file part follows the plain fields, so a server reading in order knows the fields before
  // the file's bytes arrive.
  EXPECT_EQ(names, (std::vector<std::string>{"MAX_FILE_SIZE", "5", "plik"}));
  EXPECT_EQ(fileContent, "store-bytes");
  // Just the last component of the path is sent, not the local folder.
  EXPECT_EQ(fileName, "reg.db");
}

TEST_F(ServiceSessionRequests, CookiesOfOneAnswerGoWithEveryLaterRequestOfTheStore) {
  std::string cookieSeen;
  srv_.server.Post("/login", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Set-Cookie", "PHPSESSID=abc123; path=/");
    res.set_content("ok", "text/plain");
  });
  srv_.server.Post("/later", [&](const httplib::Request& req, httplib::Response& res) {
    cookieSeen = req.get_header_value("Cookie");
    res.set_content("ok", "text/plain");
  });
  srv_.Start();
  ServiceSession first(srv_.Host(), {}, cookies_);
  ServiceSession second(srv_.Host(), {}, cookies_);  // e.g. the downloader's own
  EXPECT_EQ(NET_PobierzForm(first, "/login", {{"c", "c"}}, false, nullptr), "ok");
  // The second request uses another session and another thread, so the cookie can reach it only
  // through the common store. The join below also makes cookieSeen ready to read.
  std::thread other([&] {
    EXPECT_EQ(NET_PobierzForm(second, "/later", {{"c", "c"}}, false, nullptr), "ok");
  });
  other.join();
  // The request carries only the name and value; the path attribute stays with the client.
  EXPECT_EQ(cookieSeen, "PHPSESSID=abc123");
  ASSERT_EQ(cookies_.Cookies().size(), 1u);
}

TEST_F(ServiceSessionRequests, FailuresBecomeTheOperationsFailureTexts) {
  srv_.server.Post("/busy", [](const httplib::Request&, httplib::Response& res) { res.status = 503; });
  srv_.server.Post(
      "/empty", [](const httplib::Request&, httplib::Response& res) { res.set_content("", "text/plain"); });
  srv_.Start();
  ServiceSession session(srv_.Host(), {}, cookies_);
  // Two conventions meet here: a form request reports failure as text starting with "ERR : ",
  // while downloads and uploads return "0".
  EXPECT_EQ(NET_PobierzForm(session, "/busy", {}, false, nullptr).rfind("ERR : ", 0), 0u);
  EXPECT_EQ(DownloadToFile(session, "/busy", {}, dir_ / "a.zip", true, false, nullptr), "0");
  // An empty body counts as a failed download even though the status is a success.
  EXPECT_EQ(DownloadToFile(session, "/empty", {}, dir_ / "b.zip", true, false, nullptr), "0");
  EXPECT_EQ(WyslijRequest(session, "/busy", {}, FilePart{"f", dir_ / "b.zip"}, 1250, nullptr), "0");
  // Nothing is expected to listen on port 1, so the connection itself fails and must give the same
  // kind of text as a bad status.
  ServiceSession nowhere("127.0.0.1:1", {}, cookies_);
  EXPECT_EQ(NET_PobierzForm(nowhere, "/x", {}, false, nullptr).rfind("ERR : ", 0), 0u);
}

TEST_F(ServiceSessionRequests, DownloadToFileSavesTheBodyAndReportsProgress) {
  const std::string payload(300000, 'z');
  srv_.server.Post("/get_zip.php", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(payload, "application/zip");
  });
  srv_.Start();
  ServiceSession session(srv_.Host(), {}, cookies_);
  // The first flag lets the request use the proxy, the second is repair mode. "1" means that the
  // file was saved.
  EXPECT_EQ(DownloadToFile(session, "/get_zip.php", {{"c", "c"}}, dir_ / "f.zip", true, false, &ui_), "1");
  EXPECT_EQ(std::filesystem::file_size(dir_ / "f.zip"), payload.size());
  const auto calls = ui_.Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "max:300000"), calls.end());
  // The last report must equal the announced maximum, or the progress bar would stop short of its
  // end.
  EXPECT_EQ(calls.back(), "pos:300000");

  test::RecordingUserInterface quiet;
  EXPECT_EQ(DownloadToFile(session, "/get_zip.php", {{"c", "c"}}, dir_ / "g.zip", true, true, &quiet), "1");
  EXPECT_TRUE(quiet.Calls().empty());  // repair mode shows nothing
}

TEST_F(ServiceSessionRequests, AnAnnouncedLengthSizesTheBodyOnce) {
  std::string payload(3000001, '\0');
  // The period of 23 does not divide the block size below: 65536 leaves 9, so each block starts 9
  // letters further on and a lost or repeated block shows up in the comparison.
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>('a' + i % 23);
  srv_.server.Post("/sized", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(payload, "application/zip");
  });
  // Without a length the body still arrives whole, grown as it comes.
  srv_.server.Post("/chunked", [&](const httplib::Request&, httplib::Response& res) {
    // The provider is called again with a growing offset until done() ends the body. 3000001 bytes
    // make 45 full blocks and a last one of 50881.
    res.set_chunked_content_provider("application/zip", [&](std::size_t offset, httplib::DataSink& sink) {
      if (offset >= payload.size()) {
        sink.done();
        return true;
      }
      const std::size_t n = std::min<std::size_t>(65536, payload.size() - offset);
      return sink.write(payload.data() + offset, n);
    });
  });
  srv_.Start();
  ServiceSession session(srv_.Host(), {}, cookies_);
  const HttpResult sized = session.Post({"/sized", {{"c", "c"}}, std::nullopt, true, 10000}, {});
  ASSERT_TRUE(sized.ok) << sized.error;
  EXPECT_EQ(sized.body, payload);
  // One allocation of the announced size: no growth copies, no slack held for the rest of the run.
  EXPECT_EQ(sized.body.capacity(), payload.size());
  const HttpResult chunked = session.Post({"/chunked", {{"c", "c"}}, std::nullopt, true, 10000}, {});
  ASSERT_TRUE(chunked.ok) << chunked.error;
  EXPECT_EQ(chunked.body, payload);
}

TEST_F(ServiceSessionRequests, ABodyBufferIsRefilledInPlace) {
  const std::string large(2000000, 'L'), small = "small answer";
  srv_.server.Post("/large", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(large, "application/zip");
  });
  srv_.server.Post("/small", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(small, "application/zip");
  });
  srv_.Start();
  ServiceSession session(srv_.Host(), {}, cookies_);
  // The old text shows that the body replaces the buffer's content and is not appended to it.
  std::string buffer = "left from before";
  const HttpResult first = session.Post({"/large", {{"c", "c"}}, std::nullopt, true, 10000, &buffer}, {});
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_EQ(buffer, large);
  // With a buffer given, the bytes go there and the result's own body stays empty, so callers must
  // read one or the other.
  EXPECT_TRUE(first.body.empty());
  // The address is kept to detect a reallocation: the 12-byte second answer fits the 2000000 bytes
  // already held, so the storage must not move or shrink.
  const char* const pages = buffer.data();
  const HttpResult second = session.Post({"/small", {{"c", "c"}}, std::nullopt, true, 10000, &buffer}, {});
  ASSERT_TRUE(second.ok) << second.error;
  EXPECT_EQ(buffer, small);  // nothing of the earlier body is left
  EXPECT_EQ(buffer.data(), pages);
  EXPECT_GE(buffer.capacity(), large.size());
}

TEST_F(ServiceSessionRequests, ASlowAnswerKeepsTheEventPumpTurning) {
  srv_.server.Post("/slow", [](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    res.set_content("late", "text/plain");
  });
  srv_.Start();
  ServiceSession session(srv_.Host(), {}, cookies_);
  EXPECT_EQ(NET_PobierzForm(session, "/slow", {{"c", "c"}}, false, &ui_), "late");
  // The answer takes at least 1000 ms, so ten calls mean the pump turns about every 100 ms or
  // faster. It is a lower bound, because the exact count depends on timing.
  EXPECT_GE(ui_.PendingEventCalls(), 10);
}

TEST_F(ServiceSessionRequests, ClosingTheProgramAbortsTheTransfer) {
  // Written by the test and read by the handler on a server thread, hence atomic.
  std::atomic<bool> release{false};
  srv_.server.Post("/slow", [&](const httplib::Request&, httplib::Response& res) {
    // Holds the answer back for up to 100 × 20 ms, about 2 s, so the client can return early only
    // by giving up. Setting release then lets the handler finish without the rest of the wait.
    for (int i = 0; i < 100 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    res.set_content("late", "text/plain");
  });
  srv_.Start();
  // The flag is raised from inside the third pump call, while the request is waiting for its
  // answer.
  ui_.onPendingEvents = [](int n) {
    if (n == 3) SetProgramClosing(true);
  };
  ServiceSession session(srv_.Host(), {}, cookies_);
  const std::string answer = NET_PobierzForm(session, "/slow", {{"c", "c"}}, false, &ui_);
  release = true;
  EXPECT_EQ(answer, "ERR : the program is closing");
  // Exactly three: the transfer notices the flag right after the call that set it and does not
  // pump again.
  EXPECT_EQ(ui_.PendingEventCalls(), 3);
  // Once closing, a new request is not even sent.
  EXPECT_EQ(NET_PobierzForm(session, "/slow", {{"c", "c"}}, false, &ui_), "ERR : the program is closing");
}

TEST_F(ServiceSessionRequests, ProxySettingsDecideTheRoute) {
  std::string target;
  // A proxied request names the full address in its request line and a direct one only the path.
  // The optional group accepts both, so one server can play proxy and service.
  srv_.server.Post(R"((http://[^/]+)?/via)", [&](const httplib::Request& req, httplib::Response& res) {
    target = req.target;
    res.set_content("proxied", "text/plain");
  });
  srv_.Start();
  ProxySettings proxy{true, "127.0.0.1", std::to_string(srv_.port())};
  // Names under .invalid never resolve, so this request can succeed only if the proxy gets it.
  ServiceSession viaProxy("service.invalid", proxy, cookies_);
  EXPECT_EQ(NET_PobierzForm(viaProxy, "/via", {{"c", "c"}}, false, nullptr), "proxied");
  EXPECT_EQ(target, "http://service.invalid/via");

  // A port that is not a number falls back to 8080 and the host is kept.
  ServiceSession badPort("service.invalid", ProxySettings{true, "proxy.lan", "abc"}, cookies_);
  EXPECT_EQ(badPort.ProxyFor(true), "proxy.lan:8080");
  EXPECT_EQ(badPort.ProxyFor(false), std::nullopt);  // a request that forbids the proxy
  // The switch wins over a filled-in host and port; the target below has no host because the
  // request went straight to the server.
  ServiceSession off(srv_.Host(), ProxySettings{false, "proxy.lan", "3128"}, cookies_);
  EXPECT_EQ(off.ProxyFor(true), std::nullopt);
  EXPECT_EQ(NET_PobierzForm(off, "/via", {{"c", "c"}}, false, nullptr), "proxied");
  EXPECT_EQ(target, "/via");
}

// A kept connection changes nothing a request carries: the proxy rules give
// each request its route (one that forbids the proxy goes straight to the
// service, on a connection of its own), and the cookies go with every later
// request. Requests of one route share one connection.
TEST_F(ServiceSessionRequests, KeptConnectionsKeepEachRequestsRouteAndCookies) {
  struct Seen {
    std::string target, cookie;
    int port;
  };
  std::vector<Seen> seen;
  std::mutex mutex;
  srv_.server.Post(R"((http://[^/]+)?/(login|via|file))",
                   [&](const httplib::Request& req, httplib::Response& res) {
                     {
                       // Requests on different connections can be handled by different server
                       // threads, so the record is locked.
                       const std::lock_guard lock(mutex);
                       seen.push_back({req.target, req.get_header_value("Cookie"), req.remote_port});
                     }
                     // Compares only the end, since through the proxy the target starts with the
                     // service's address.
                     if (req.target.ends_with("/login"))
                       res.set_header("Set-Cookie", "PHPSESSID=abc123; path=/");
                     res.set_content("ok", "text/plain");
                   });
  srv_.Start();
  const std::string url = "http://" + srv_.Host();
  // Proxy and service are the same server here, so the port of the client's side is what tells the
  // connections apart.
  ServiceSession session(srv_.Host(), ProxySettings{true, "127.0.0.1", std::to_string(srv_.port())},
                         cookies_);
  EXPECT_EQ(NET_PobierzForm(session, "/login", {{"c", "c"}}, false, nullptr), "ok");
  EXPECT_EQ(DownloadToFile(session, "/file", {{"c", "c"}}, dir_ / "a.zip", false, false, nullptr), "1");
  EXPECT_EQ(NET_PobierzForm(session, "/via", {{"c", "c"}}, false, nullptr), "ok");
  EXPECT_EQ(DownloadToFile(session, "/file", {{"c", "c"}}, dir_ / "b.zip", true, false, nullptr), "1");
  EXPECT_EQ(DownloadToFile(session, "/file", {{"c", "c"}}, dir_ / "c.zip", false, false, nullptr), "1");
  ASSERT_EQ(seen.size(), 5u);
  // Requests 0, 2 and 3 go through the proxy and show the full address; 1 and 4 pass false for the
  // proxy and show the path alone.
  const std::vector<std::string> targets{url + "/login", "/file", url + "/via", url + "/file", "/file"};
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].target, targets[i]) << i;
    // The first request is the login that earns the cookie, so it alone goes without one; both
    // routes carry it afterwards.
    EXPECT_EQ(seen[i].cookie, i == 0 ? "" : "PHPSESSID=abc123") << i;
  }
  EXPECT_EQ(seen[2].port, seen[0].port);
  EXPECT_EQ(seen[3].port, seen[0].port);
  // The direct connection of request 1 is still open after two proxied requests and serves request
  // 4.
  EXPECT_EQ(seen[4].port, seen[1].port);
  EXPECT_NE(seen[1].port, seen[0].port);
}

// A helper thread that borrows a thread's pool sends its requests on that
// thread's connection, and on a connection of its own once the loan ends.
TEST_F(ServiceSessionRequests, ABorrowedPoolCarriesTheHelpersRequestsOnTheLendersConnection) {
  std::vector<int> ports;
  std::mutex mutex;
  srv_.server.Post("/ping", [&](const httplib::Request& req, httplib::Response& res) {
    {
      const std::lock_guard lock(mutex);
      ports.push_back(req.remote_port);
    }
    res.set_content("ok", "text/plain");
  });
  srv_.Start();
  ServiceSession session(srv_.Host(), {}, cookies_);
  const auto ping = [&] { return NET_PobierzForm(session, "/ping", {{"c", "c"}}, false, nullptr); };
  EXPECT_EQ(ping(), "ok");
  // Connections are kept per thread, so the pool has to be fetched here, on the lender's thread;
  // inside the helper the same call would name the helper's own.
  const ConnectionPool pool = ConnectionPool::OfThisThread();
  std::thread helper([&] {
    {
      // The loan lasts as long as this object, and the inner braces end it before the helper's
      // second request.
      const BorrowedConnections borrowed(pool);
      EXPECT_EQ(ping(), "ok");
    }
    EXPECT_EQ(ping(), "ok");
  });
  // The lender waits before its next request. That fixes the order of ports as lender, borrowed,
  // helper's own, lender, and keeps two threads from using the connection at once.
  helper.join();
  EXPECT_EQ(ping(), "ok");
  ASSERT_EQ(ports.size(), 4u);
  EXPECT_EQ(ports[1], ports[0]) << "the borrowed pool's connection was not used";
  EXPECT_NE(ports[2], ports[0]) << "the loan outlived its scope";
  EXPECT_EQ(ports[3], ports[0]) << "the lender lost its connection";
}

// The read time-out bounds the silence between bytes, not the whole answer:
// a byte every 3 s keeps a 12 s answer alive.
TEST_F(ServiceSessionRequests, AnAnswerThatKeepsTricklingOutlivesTheReadTimeOut) {
  srv_.server.Post("/trickle", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
      // The first byte goes out at once. The calls at offsets 1 to 4 each wait 3 s first, the last
      // of them only to end the body, which makes the 12 s.
      if (offset > 0) std::this_thread::sleep_for(std::chrono::seconds(3));
      if (offset < 4) {
        sink.write("x", 1);
      } else {
        sink.done();
      }
      return true;
    });
  });
  srv_.Start();
  ServiceSession session(srv_.Host(), {}, cookies_);
  EXPECT_EQ(NET_PobierzForm(session, "/trickle", {{"c", "c"}}, false, nullptr), "xxxx");
}

// Sets an environment variable for one test and puts the old value back.
class EnvironmentGuard {
 public:
  EnvironmentGuard(const char* name, const std::string& value) : name_(name) {
    // The value is copied because setenv may invalidate the pointer getenv returned. An empty
    // optional means the variable was not set, and the destructor then removes it instead of
    // leaving it empty.
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~EnvironmentGuard() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the guard; string literals do.
  const char* name_;
  std::optional<std::string> old_;
};

// The user's proxy carries every request whatever no_proxy says; without it
// the environment's proxies are not used either.
TEST_F(ServiceSessionRequests, TheProxySettingAloneDecidesOverTheEnvironment) {
  std::vector<std::string> targets;
  std::mutex mutex;
  srv_.server.Post(R"((http://[^/]+)?/(via|file))", [&](const httplib::Request& req, httplib::Response& res) {
    const std::lock_guard lock(mutex);
    targets.push_back(req.target);
    res.set_content("proxied", "text/plain");
  });
  srv_.Start();
  { std::ofstream(dir_ / "reg.db") << "x"; }
  const FilePart part{"plik", dir_ / "reg.db"};
  // Both spellings are in use among HTTP clients, so each is tried by itself.
  for (const char* noProxy : {"no_proxy", "NO_PROXY"}) {
    // By convention * exempts every host from the proxy. Were it obeyed, the requests would look
    // up service.invalid directly and fail.
    const EnvironmentGuard bypass(noProxy, "*");
    targets.clear();
    ServiceSession viaProxy("service.invalid", ProxySettings{true, "127.0.0.1", std::to_string(srv_.port())},
                            cookies_);
    EXPECT_EQ(NET_PobierzForm(viaProxy, "/via", {{"c", "c"}}, false, nullptr), "proxied") << noProxy;
    EXPECT_EQ(DownloadToFile(viaProxy, "/file", {{"c", "c"}}, dir_ / "f.zip", true, false, nullptr), "1")
        << noProxy;
    EXPECT_EQ(WyslijRequest(viaProxy, "/via", {}, part, 1250, nullptr), "proxied") << noProxy;
    EXPECT_EQ(targets, (std::vector<std::string>{"http://service.invalid/via", "http://service.invalid/file",
                                                 "http://service.invalid/via"}))
        << noProxy;
  }

  // Port 1 should have no listener, so picking up this proxy would fail the request; the plain
  // path in the target confirms the direct route.
  const EnvironmentGuard envProxy("http_proxy", "http://127.0.0.1:1");
  targets.clear();
  ServiceSession off(srv_.Host(), ProxySettings{false, "", ""}, cookies_);
  EXPECT_EQ(NET_PobierzForm(off, "/via", {{"c", "c"}}, false, nullptr), "proxied");
  EXPECT_EQ(targets, std::vector<std::string>{"/via"});
}

TEST_F(ServiceSessionRequests, PackedAnswerAndDeclaredCharset) {
  srv_.server.Post("/packed", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(ZipWithFirstEntry("idx.txt", "DIGEST\n\rrow;\n\r<END>"), "application/zip");
  });
  srv_.server.Post("/utf8", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("Zażółć", "text/html; charset=UTF-8");
  });
  srv_.server.Post("/ansi", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("Za\xbf\xf3\xb3\xe6", "text/html; charset=windows-1250");
  });
  srv_.Start();
  ServiceSession session(srv_.Host(), {}, cookies_);
  // With the fourth argument true the answer is expected as an archive, and the text of its first
  // entry is returned unpacked, <END> included.
  EXPECT_EQ(NET_PobierzForm(session, "/packed", {{"c", "c"}}, true, nullptr), "DIGEST\n\rrow;\n\r<END>");
  // Plain text where an archive is expected is a failure, not a fallback to the text.
  EXPECT_EQ(NET_PobierzForm(session, "/utf8", {{"c", "c"}}, true, nullptr).rfind("ERR : ", 0), 0u);
  { std::ofstream(dir_ / "f.bin") << "x"; }
  const FilePart part{"f", dir_ / "f.bin"};
  // An upload's answer is returned in the requested code page, converted from the charset its
  // header declares: ż, ó, ł, ć arrive as two UTF-8 bytes each and come back as BF, F3, B3, E6. An
  // answer already in 1250 keeps its bytes.
  EXPECT_EQ(WyslijRequest(session, "/utf8", {}, part, 1250, nullptr), "Za\xbf\xf3\xb3\xe6");
  EXPECT_EQ(WyslijRequest(session, "/ansi", {}, part, 1250, nullptr), "Za\xbf\xf3\xb3\xe6");
}

}  // namespace
}  // namespace vq
