#include "server.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "common/code_page.h"
#include "common/text.h"
#include "crypto/digest.h"
#include "crypto/field_cipher.h"
#include "dataset.h"
#include "faults.h"
#include "json_line.h"
#include "registration.h"
#include "zip_writer.h"

namespace vq::standin {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTextType = "text/plain; charset=utf-8";
constexpr const char* kZipType = "application/zip";
constexpr const char* kRowEnd = "\n\r";      // rows of enveloped answers
constexpr const char* kDateRowEnd = "\r\n";  // the date list's lines: CR, then one more character

struct Part {
  std::string name;
  std::string value;  // a field's text or a file's bytes
  std::string filename;
  std::string contentType;
  bool isFile = false;
};

struct Incoming {
  Endpoint endpoint = Endpoint::Catalogue;
  std::vector<Part> parts;

  std::string Field(std::string_view name) const {
    for (const Part& p : parts)
      if (!p.isFile && p.name == name) return p.value;
    return {};
  }
};

struct Answer {
  int status = 200;
  std::string body;
  std::string contentType = kTextType;
  bool setCookie = false;
  std::string decoded;  // JSON of what the service decoded, or empty
};

std::string Join(const std::vector<std::string>& lines, std::string_view end) {
  std::string out;
  for (const std::string& line : lines) {
    out += line;
    out += end;
  }
  return out;
}

// DIGEST LF CR body <END>, the digest taken over the body in the code page
// (0: the UTF-8 bytes as they are), or spoiled as the fault asks.
std::string Envelope(const std::string& body, int codePage, const std::optional<FaultRule>& fault) {
  std::string digested = codePage == 0 ? body : ToAnsi(body, codePage);
  if (fault && fault->kind == FaultKind::WrongDigest) digested += "#";
  if (fault && fault->kind == FaultKind::ShortDigest && digested.size() >= 2)
    digested.resize(digested.size() - 2);
  return MD5Hex(digested) + kRowEnd + body + "<END>";
}

std::map<std::string, std::string> ParseCookies(const httplib::Request& req) {
  std::map<std::string, std::string> cookies;
  for (std::size_t i = 0; i < req.get_header_value_count("Cookie"); ++i) {
    for (const std::string& item : SplitText(req.get_header_value("Cookie", i), ';')) {
      const std::string_view pair = TrimText(item);
      const auto eq = pair.find('=');
      if (eq == std::string_view::npos) continue;
      cookies[std::string(pair.substr(0, eq))] = std::string(pair.substr(eq + 1));
    }
  }
  return cookies;
}

// One direction of the modelled link: bytes go out one after the other at
// its bandwidth, whichever connection sends them.
class PacedDirection {
 public:
  explicit PacedDirection(double mbit) : bytesPerSecond_(mbit * 1e6 / 8) {}

  // Waits until `bytes` have crossed the link after what was queued before.
  void Cross(std::size_t bytes) {
    if (bytesPerSecond_ <= 0 || bytes == 0) return;
    const auto span = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(static_cast<double>(bytes) / bytesPerSecond_));
    std::chrono::steady_clock::time_point done;
    {
      std::lock_guard lock(mutex_);
      free_ = std::max(free_, std::chrono::steady_clock::now()) + span;
      done = free_;
    }
    std::this_thread::sleep_until(done);
  }

 private:
  double bytesPerSecond_;
  std::mutex mutex_;
  std::chrono::steady_clock::time_point free_{};
};

// The connection the current worker thread serves: httplib keeps one
// connection on one worker from its first request to its close.
thread_local long tConnection = 0;
thread_local long tConnectionRequests = 0;

// The bytes of a request on the wire: request line, headers, body.
long long RequestBytes(const httplib::Request& req) {
  long long n = static_cast<long long>(req.method.size() + req.path.size() + 12);
  for (const auto& [name, value] : req.headers) {
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT")
      continue;
    n += static_cast<long long>(name.size() + value.size() + 4);
  }
  n += 2;
  try {
    n += std::stoll(req.get_header_value("Content-Length"));
  } catch (const std::exception&) {
    n += static_cast<long long>(req.body.size());
  }
  return n;
}

// Shuts down the connections accepted on `port` that are still open (only
// the one from `peerPort` when given). A kept connection waits idle for its
// next request and would hold its worker, and so the service's stop, for the
// whole keep-alive time-out.
void ShutDownAcceptedConnections(int port, int peerPort = 0) {
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return;
  while (const dirent* entry = readdir(fds)) {
    const int fd = std::atoi(entry->d_name);
    if (fd <= 2 || fd == dirfd(fds)) continue;
    sockaddr_in local{}, peer{};
    socklen_t n = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &n) != 0 || local.sin_family != AF_INET ||
        ntohs(local.sin_port) != port)
      continue;
    n = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &n) != 0) continue;  // the listening socket
    if (peerPort == 0 || ntohs(peer.sin_port) == peerPort) shutdown(fd, SHUT_RDWR);
  }
  closedir(fds);
}

std::string FieldListJson(const FieldList& fields) {
  auto arr = JsonBuilder::Array();
  for (const auto& [name, value] : fields)
    arr.AddRaw(JsonBuilder::Array().AddText(name).AddText(value).Done());
  return arr.Done();
}

}  // namespace

struct StandinServer::Impl {
  explicit Impl(ServerOptions o)
      : options(std::move(o)), faults(options.faultFile), up(options.link.mbit), down(options.link.mbit) {}

  ServerOptions options;
  httplib::Server server;
  std::thread thread;
  FaultBook faults;
  std::mutex recordMutex;
  std::atomic<long> sequence{0};
  std::atomic<long> registrations{0};
  std::atomic<int> inFlight{0};
  std::atomic<long> connectionsOpened{0};
  std::atomic<long> connectionsClosed{0};
  PacedDirection up, down;
  int port = 0;
  bool running = false;

  DatasetSettings Dataset() const { return ReadDatasetSettings(options.dataDir); }
  CipherConfig Cipher(const DatasetSettings& ds) const {
    return CipherConfig{options.settings.fieldCipherKey, options.settings.fieldCipherIV, ds.codePage};
  }

  void Handle(Endpoint endpoint, const httplib::Request& req, httplib::Response& res,
              const httplib::ContentReader& reader);
  Answer Produce(const Incoming& in, const DatasetSettings& ds, const std::optional<FaultRule>& fault);
  Answer Register(const Incoming& in, const DatasetSettings& ds, const std::optional<FaultRule>& fault);
  void Record(const std::string& line);
  // Whether every request taken has been answered, waiting up to a minute:
  // longer than any delay a fault asks for.
  bool Settle() const;
  void AddControls();
  void RoundTrip() const {
    if (options.link.rttMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(options.link.rttMs));
  }
  void SetPacedContent(httplib::Response& res, std::string body, const std::string& type);
};

namespace {

// Hands each accepted connection to the pool, counted and numbered; on a
// modelled link the connection first waits out its handshake.
class ConnectionQueue : public httplib::TaskQueue {
 public:
  ConnectionQueue(std::size_t threads, std::atomic<long>& opened, std::atomic<long>& closed,
                  std::function<void()> handshake)
      : pool_(threads), opened_(opened), closed_(closed), handshake_(std::move(handshake)) {}

  void enqueue(std::function<void()> fn) override {
    const long number = ++opened_;
    pool_.enqueue([this, number, fn = std::move(fn)] {
      tConnection = number;
      tConnectionRequests = 0;
      handshake_();
      fn();
      ++closed_;
    });
  }
  void shutdown() override { pool_.shutdown(); }

 private:
  httplib::ThreadPool pool_;
  std::atomic<long>& opened_;
  std::atomic<long>& closed_;
  std::function<void()> handshake_;
};

}  // namespace

void StandinServer::Impl::SetPacedContent(httplib::Response& res, std::string body, const std::string& type) {
  if (options.link.mbit <= 0 || body.empty()) {
    res.set_content(body, type);
    return;
  }
  constexpr std::size_t kChunk = 16384;
  auto payload = std::make_shared<std::string>(std::move(body));
  res.set_content_provider(payload->size(), type,
                           [this, payload](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                             const std::size_t n = std::min({kChunk, length, payload->size() - offset});
                             down.Cross(n);
                             return sink.write(payload->data() + offset, n);
                           });
}

bool StandinServer::Impl::Settle() const {
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (inFlight > 0) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void StandinServer::Impl::AddControls() {
  server.Post("/standin/reset", [this](const httplib::Request&, httplib::Response& res) {
    if (!Settle()) {
      res.status = 503;
      res.set_content("answers still in progress", kTextType);
      return;
    }
    if (!options.faultFile.empty()) WriteWholeFile(options.faultFile, "");
    faults.Forget();
    if (!options.recordFile.empty()) {
      std::lock_guard lock(recordMutex);
      WriteWholeFile(options.recordFile, "");
    }
    res.set_content("reset", kTextType);
  });
  server.Get("/standin/settle", [this](const httplib::Request&, httplib::Response& res) {
    if (!Settle()) res.status = 503;
    res.set_content(res.status == 503 ? "answers still in progress" : "settled", kTextType);
  });
  // For a client in another process that must act while a request of its own hangs.
  server.Get("/standin/in-flight", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::to_string(inFlight.load()), kTextType);
  });
}

void StandinServer::Impl::Record(const std::string& line) {
  if (options.recordFile.empty()) return;
  std::lock_guard lock(recordMutex);
  std::ofstream out(options.recordFile, std::ios::binary | std::ios::app);
  out << line << '\n';
}

Answer StandinServer::Impl::Register(const Incoming& in, const DatasetSettings& ds,
                                     const std::optional<FaultRule>& fault) {
  FieldList fields;
  std::optional<std::string> store;
  for (const Part& p : in.parts) {
    if (!p.isFile)
      fields.emplace_back(p.name, p.value);
    else if (p.name == "plikuzytkownika")
      store = p.value;
  }
  const DecodedRegistration d =
      DecodeRegistration(fields, store, Cipher(ds), options.settings.regStorePassword);
  Answer a;
  a.setCookie = !(fault && fault->kind == FaultKind::NoCookie);
  std::string body;
  if (fault && fault->kind == FaultKind::Msg) {
    body = "MSG " + ds.msgText;
  } else if (!d.accepted || (fault && fault->kind == FaultKind::Refuse)) {
    body = "0";
  } else {
    auto lines = ReadLines(options.dataDir / layout::kRegistration);
    if (!lines) lines = std::vector<std::string>{"MainCode;{MainCode}", "EMAIL;{Email}", "PUNU;{UserNumber}"};
    body = RegistrationAnswerBody(*lines, d, 1000 + ++registrations);
  }
  a.body = Envelope(body, ds.codePage, fault);
  auto store_json = JsonBuilder::Object()
                        .Bool("read", d.storeRead)
                        .Text("error", d.storeError)
                        .Raw("rows", FieldListJson(d.storeRows));
  a.decoded = JsonBuilder::Object()
                  .Text("stamp", d.stamp)
                  .Raw("fields", FieldListJson(d.plainFields))
                  .Text("email", d.email)
                  .Text("volume_serial", d.volumeSerial)
                  .Text("disk_id", d.diskId)
                  .Text("machine_code", d.machineCode)
                  .Raw("store", store_json.Done())
                  .Bool("accepted", d.accepted)
                  .Text("refusal", d.refusal)
                  .Text("answer_body", body)
                  .Done();
  return a;
}

Answer StandinServer::Impl::Produce(const Incoming& in, const DatasetSettings& ds,
                                    const std::optional<FaultRule>& fault) {
  const bool refuse = fault && fault->kind == FaultKind::Refuse;
  const bool msg = fault && fault->kind == FaultKind::Msg;
  Answer a;
  auto notFound = [] {
    Answer n;
    n.status = 404;
    return n;
  };
  switch (in.endpoint) {
    case Endpoint::Register:
      return Register(in, ds, fault);
    case Endpoint::Catalogue: {
      const auto lines = ReadLines(options.dataDir / layout::kCatalogue);
      if (!lines || lines->empty()) return notFound();
      const std::string header = lines->front() + kRowEnd;
      const std::vector<std::string> rows(lines->begin() + 1, lines->end());
      const std::string body = refuse ? "0"
                               : msg  ? header + "MSG " + ds.msgText
                                      : header + Join(rows, kRowEnd);
      a.body = Envelope(body, 0, fault);
      return a;
    }
    case Endpoint::FileList: {
      const auto lines = ReadLines(options.dataDir / layout::kFileList);
      if (!lines) return notFound();
      const std::string body = refuse ? "0" : msg ? "MSG " + ds.msgText : Join(*lines, kRowEnd);
      a.body = Envelope(body, ds.codePage, fault);
      return a;
    }
    case Endpoint::ProgramFile: {
      const auto path = ProgramArchiveFile(options.dataDir, in.Field("FILE"));
      const auto bytes = path ? ReadWholeFile(*path) : std::nullopt;
      if (!bytes) return notFound();
      a.body = *bytes;
      a.contentType = kZipType;
      return a;
    }
    case Endpoint::Index: {
      const auto lines = ReadLines(IndexFile(options.dataDir, in.Field("GRP")));
      if (!lines) return notFound();
      const std::string body = refuse ? "0" : msg ? "MSG " + ds.msgText : Join(*lines, kRowEnd);
      ZipWriter zip = ZipWriter::InMemory();
      zip.Add("indeks.txt", Envelope(body, 0, fault));
      a.body = zip.Finish();
      a.contentType = kZipType;
      return a;
    }
    case Endpoint::DateList: {
      const auto lines = ReadLines(DateListFile(options.dataDir, in.Field("KAT")));
      if (!lines) return notFound();
      const std::string body = refuse ? "0" : msg ? "MSG " + ds.msgText : Join(*lines, kDateRowEnd);
      a.body = Envelope(body, ds.codePage, fault);
      return a;
    }
    case Endpoint::DataArchive: {
      const auto bytes = ReadWholeFile(DataArchiveFile(options.dataDir, in.Field("DIR")));
      if (!bytes) return notFound();
      a.body = *bytes;
      a.contentType = kZipType;
      return a;
    }
  }
  return notFound();
}

void StandinServer::Impl::Handle(Endpoint endpoint, const httplib::Request& req, httplib::Response& res,
                                 const httplib::ContentReader& reader) {
  ++inFlight;
  struct Leaving {
    std::atomic<int>& count;
    ~Leaving() { --count; }
  } leaving{inFlight};
  Incoming in;
  in.endpoint = endpoint;
  if (req.is_multipart_form_data()) {
    reader(
        [&](const httplib::MultipartFormData& f) {
          in.parts.push_back(Part{f.name, {}, f.filename, f.content_type, !f.filename.empty()});
          return true;
        },
        [&](const char* data, std::size_t n) {
          if (!in.parts.empty()) in.parts.back().value.append(data, n);
          return true;
        });
  } else {
    reader([](const char*, std::size_t) { return true; });
  }

  const long seq = ++sequence;
  const long connection = tConnection;
  const long onConnection = ++tConnectionRequests;
  const long long bytesIn = RequestBytes(req);
  const DatasetSettings ds = Dataset();
  const FaultDecision decision = faults.Next(endpoint);
  const auto& fault = decision.fault;
  if (decision.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(decision.delayMs));

  const bool archive =
      endpoint == Endpoint::ProgramFile || endpoint == Endpoint::DataArchive || endpoint == Endpoint::Index;
  Answer a;
  if (fault && fault->kind == FaultKind::Fail) {
    if (archive) {
      a.status = 503;
    } else {
      a.body = "ERR : stand-in failure";
    }
  } else if (fault && fault->kind == FaultKind::Empty) {
    a.body.clear();
  } else {
    try {
      a = Produce(in, ds, fault);
    } catch (const std::exception& e) {
      a = Answer{};
      a.status = 500;
      a.decoded = JsonBuilder::Object().Text("error", e.what()).Done();
    }
    if (a.status == 200 && fault && fault->kind == FaultKind::Corrupt &&
        !CorruptZipEntry(a.body, static_cast<std::size_t>(fault->argument)))
      a.decoded = JsonBuilder::Object().Text("error", "no archive entry to corrupt").Done();
  }
  if (fault && fault->kind == FaultKind::Empty) a.body.clear();

  std::string cookie;
  if (a.setCookie && a.status == 200) {
    cookie = "s" + std::to_string(seq) + "x" + MD5Hex(std::to_string(seq) + req.remote_addr).substr(0, 12);
    res.set_header("Set-Cookie", ds.cookieName + "=" + cookie + "; path=/");
  }

  const bool drop = fault && fault->kind == FaultKind::Drop;
  // The record line is written before the answer goes out, so a client that
  // has its answer always finds the line.
  auto fieldsJson = JsonBuilder::Array();
  for (const Part& p : in.parts) {
    auto part = JsonBuilder::Object().Text("name", p.name);
    if (p.isFile)
      part.Text("filename", p.filename)
          .Text("content_type", p.contentType)
          .Number("size", static_cast<long long>(p.value.size()));
    else
      part.Text("value", p.value);
    fieldsJson.AddRaw(part.Done());
  }
  auto headersJson = JsonBuilder::Object();
  for (const auto& [name, value] : req.headers) {
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT")
      continue;
    headersJson.Text(name, value);
  }
  auto cookiesJson = JsonBuilder::Object();
  for (const auto& [name, value] : ParseCookies(req)) cookiesJson.Text(name, value);
  auto line = JsonBuilder::Object()
                  .Number("seq", seq)
                  .Text("endpoint", EndpointName(endpoint))
                  .Text("method", req.method)
                  .Text("path", req.path)
                  .Raw("fields", fieldsJson.Done())
                  .Raw("headers", headersJson.Done())
                  .Raw("cookies", cookiesJson.Done())
                  .Text("fault", fault ? FaultKindName(fault->kind) : "")
                  .Number("delay_ms", decision.delayMs)
                  .Number("status", a.status)
                  .Number("bytes", static_cast<long long>(a.body.size()))
                  .Number("bytes_in", bytesIn)
                  .Number("connection", connection)
                  .Number("connection_request", onConnection)
                  .Text("set_cookie", cookie);
  if (!a.decoded.empty()) line.Raw("decoded", a.decoded);
  Record(line.Done());

  if (fault && fault->kind == FaultKind::Hangup) {
    ShutDownAcceptedConnections(port, req.remote_port);
    res.status = 500;  // goes nowhere
    return;
  }
  // The request crosses the link, then its answer starts one round trip later.
  up.Cross(static_cast<std::size_t>(bytesIn));
  RoundTrip();
  res.status = a.status;
  if (drop) {
    auto payload = std::make_shared<std::string>(std::move(a.body));
    const std::size_t length = std::max<std::size_t>(payload->size(), 2);
    res.set_content_provider(length, a.contentType,
                             [payload](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               const std::size_t half = payload->size() / 2;
                               if (offset < half) sink.write(payload->data() + offset, half - offset);
                               return false;  // the connection closes mid-answer
                             });
    return;
  }
  SetPacedContent(res, std::move(a.body), a.contentType);
}

StandinServer::StandinServer(ServerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {
  struct Route {
    Endpoint endpoint;
    const char* script;
  };
  static constexpr Route kRoutes[] = {
      {Endpoint::Register, "install_vq"},
      {Endpoint::Catalogue, "LstInwUTF"},
      {Endpoint::FileList, "LstFilesUTF"},
      {Endpoint::ProgramFile, "get_zip"},
      {Endpoint::Index, "LstIdxZIP"},
      {Endpoint::DateList, "get_dat"},
      {Endpoint::DataArchive, "get_zip_dane_pro"},
  };
  Impl* impl = impl_.get();
  for (const Route& r : kRoutes) {
    // A client that goes through a proxy sends the whole URL as the target.
    const std::string pattern = std::string("(http://[^/]+)?/Mody/VQ/") + r.script + "\\.php";
    const Endpoint e = r.endpoint;
    impl->server.Post(pattern,
                      [impl, e](const httplib::Request& req, httplib::Response& res,
                                const httplib::ContentReader& reader) { impl->Handle(e, req, res, reader); });
  }
  if (impl->options.control) impl->AddControls();
  // As common servers do: a kept connection's answer does not wait for the
  // client's delayed acknowledgement of its headers.
  impl->server.set_tcp_nodelay(true);
  impl->server.set_keep_alive_max_count(
      static_cast<std::size_t>(std::max(1, impl->options.link.keepAliveMax)));
  impl->server.set_keep_alive_timeout(std::max(1, impl->options.link.keepAliveTimeoutS));
  impl->server.new_task_queue = [impl] {
    return new ConnectionQueue(CPPHTTPLIB_THREAD_POOL_COUNT, impl->connectionsOpened, impl->connectionsClosed,
                               [impl] { impl->RoundTrip(); });
  };
}

StandinServer::~StandinServer() { Stop(); }

void StandinServer::Start() {
  if (impl_->running) return;
  if (impl_->options.port == 0) {
    impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
    if (impl_->port <= 0) throw std::runtime_error("cannot bind a port on 127.0.0.1");
  } else {
    if (!impl_->server.bind_to_port("127.0.0.1", impl_->options.port))
      throw std::runtime_error("cannot bind 127.0.0.1:" + std::to_string(impl_->options.port));
    impl_->port = impl_->options.port;
  }
  impl_->running = true;
  impl_->thread = std::thread([impl = impl_.get()] { impl->server.listen_after_bind(); });
  // stop() before the accept loop runs is lost and the join would wait forever.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!impl_->server.is_running()) {
    if (std::chrono::steady_clock::now() > until) {
      impl_->thread.detach();
      impl_->running = false;
      throw std::runtime_error("the stand-in service did not start on 127.0.0.1");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void StandinServer::Stop() {
  if (!impl_ || !impl_->running) return;
  impl_->server.stop();
  ShutDownAcceptedConnections(impl_->port);
  if (impl_->thread.joinable()) impl_->thread.join();
  impl_->running = false;
}

int StandinServer::port() const { return impl_->port; }
int StandinServer::RequestsInFlight() const { return impl_->inFlight; }
long StandinServer::ConnectionsOpened() const { return impl_->connectionsOpened; }
long StandinServer::ConnectionsClosed() const { return impl_->connectionsClosed; }
long StandinServer::RequestsServed() const { return impl_->sequence; }
std::string StandinServer::ServiceHost() const { return "127.0.0.1:" + std::to_string(impl_->port); }
std::string StandinServer::BaseUrl() const { return "http://" + ServiceHost(); }
const ServerOptions& StandinServer::options() const { return impl_->options; }

}  // namespace vq::standin
