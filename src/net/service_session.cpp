/*
 * Sends multipart form POSTs over libcurl. Post builds an easy handle with the form, headers,
 * proxy and shared cookies, then drives it on the calling thread's multi handle in a loop of
 * perform, time-out check, poll and event pump. WriteBody and OnProgress run inside that loop and
 * share one Transfer record with it, which carries the time of the last byte moved. The multi
 * handle outlives the request so its connections are reused, and a thread can borrow another's
 * through BorrowedConnections. The three functions at the end wrap Post and report failure inside
 * the returned text.
 */
#include "net/service_session.h"

#include <curl/curl.h>
#ifdef _WIN32
#include <pthread.h>
#endif

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "archive/archive.h"
#include "common/case_fold.h"
#include "common/code_page.h"
#include "common/user_interface.h"
#include "net/cookie_store.h"
#include "platform/host_file.h"

namespace vq {

namespace {

// A window waiting on a request repaints and answers at least this often; at
// 50 ms a registration's wait was a stall the user could feel.
constexpr long kPumpIntervalMs = 10;
constexpr long kConnectTimeoutMs = 10000;
// curl reads at most one buffer per perform call: with its 16 KiB default a
// data archive takes thousands of perform, poll and pump rounds.
constexpr long kReceiveBufferBytes = 512L * 1024;
constexpr const char* kUserAgent = "Vantiqo_Install/1.0";
// An announced length beyond this is not trusted for a reservation.
constexpr curl_off_t kMaxReserve = curl_off_t{1} << 28;

using Clock = std::chrono::steady_clock;

// State of one request, living on Post's stack while curl's callbacks point at it. The body goes
// to `file` when that is set, otherwise to `memory`.
struct Transfer {
  const TransferHooks* hooks = nullptr;
  CURL* easy = nullptr;
  Clock::time_point lastByte = Clock::now();  // last byte moved either way
  std::string* memory = nullptr;
  std::FILE* file = nullptr;
  bool writeFailed = false;
  bool sendAnnounced = false, receiveAnnounced = false;
  curl_off_t sent = -1, received = -1;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (n > 0) t->lastByte = Clock::now();
  if (t->file != nullptr) {
    if (std::fwrite(data, 1, n, t->file) != n) {
      t->writeFailed = true;
      // A count other than n tells curl the write failed, and it ends the transfer with an error.
      return 0;
    }
  } else {
    // Sized once from the announced length: growing a large archive step by
    // step copies it several times over and faults in fresh pages each time.
    if (t->memory->empty()) {
      // Stays -1 when no length was announced, which fails the test below. With n = 16384, a
      // length of 5000000 is reserved at once, while 300000000 exceeds kMaxReserve (268435456) and
      // the string simply grows. A reused buffer that is already large enough is left alone.
      curl_off_t length = -1;
      if (curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
          length > static_cast<curl_off_t>(n) && length <= kMaxReserve &&
          static_cast<std::size_t>(length) > t->memory->capacity())
        t->memory->reserve(static_cast<std::size_t>(length));
    }
    t->memory->append(data, n);
  }
  return n;
}

int OnProgress(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow) {
  auto* t = static_cast<Transfer*>(user);
  const TransferHooks& h = *t->hooks;
  // curl passes 0 for a total it does not know, so an answer without an announced length never
  // triggers onPhaseSize for receiving.
  if (ulTotal > 0 && !t->sendAnnounced) {
    t->sendAnnounced = true;
    if (h.onPhaseSize) h.onPhaseSize(TransferPhase::Sending, ulTotal);
  }
  // curl also calls this when nothing has moved. Only a changed count may refresh lastByte, or a
  // silent connection would never reach the read time-out in Post.
  if (ulNow != t->sent && ulNow > 0) {
    t->sent = ulNow;
    t->lastByte = Clock::now();
    if (h.onProgress) h.onProgress(TransferPhase::Sending, ulNow);
  }
  if (dlTotal > 0 && !t->receiveAnnounced) {
    t->receiveAnnounced = true;
    if (h.onPhaseSize) h.onPhaseSize(TransferPhase::Receiving, dlTotal);
  }
  if (dlNow != t->received && dlNow > 0) {
    t->received = dlNow;
    t->lastByte = Clock::now();
    if (h.onProgress) h.onProgress(TransferPhase::Receiving, dlNow);
  }
  // A nonzero return makes curl stop with CURLE_ABORTED_BY_CALLBACK, which Post reports as
  // aborted.
  return ProgramClosing() ? 1 : 0;
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MultiDeleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct MimeDeleter {
  void operator()(curl_mime* m) const { curl_mime_free(m); }
};
struct SlistDeleter {
  void operator()(curl_slist* s) const { curl_slist_free_all(s); }
};
// unique_ptr skips its deleter for a null pointer, so fclose is not called when no target file was
// opened.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The pool a borrowing thread uses instead of its own (BorrowedConnections).
thread_local CURLM* borrowedMulti = nullptr;

CURLM* NewMulti() {
  CURLM* m = curl_multi_init();
  if (m != nullptr) curl_multi_setopt(m, CURLMOPT_MAXCONNECTS, 4L);
  return m;
}

// The calling thread's own pool: curl keeps the connections of finished
// transfers (and the names resolved) in the multi handle that ran them. Its
// connections close when the thread ends.
#ifdef _WIN32
// The Windows toolchain's emulated thread-locals free an object's storage
// before its destructor runs at thread end; a pthread key hands its
// destructor the value itself.
CURLM* OwnMulti() {
  // The key is created once for the process, but its value is separate in each thread. A failed
  // NewMulti stores nothing, so the thread's next request tries again.
  static const pthread_key_t key = [] {
    pthread_key_t k{};
    pthread_key_create(&k, [](void* m) { curl_multi_cleanup(static_cast<CURLM*>(m)); });
    return k;
  }();
  if (auto* m = static_cast<CURLM*>(pthread_getspecific(key))) return m;
  CURLM* m = NewMulti();
  if (m != nullptr) pthread_setspecific(key, m);
  return m;
}
#else
CURLM* OwnMulti() {
  thread_local const std::unique_ptr<CURLM, MultiDeleter> multi(NewMulti());
  return multi.get();
}
#endif

// The pool the calling thread's requests run on, one request at a time.
CURLM* ThreadMulti() { return borrowedMulti != nullptr ? borrowedMulti : OwnMulti(); }

// The uploaded file is read through our own FILE (curl would open the path
// with its narrow fopen, which cannot reach every folder on Windows).
size_t ReadUpload(char* buffer, size_t size, size_t count, void* file) {
  const size_t n = std::fread(buffer, 1, size * count, static_cast<std::FILE*>(file));
  // Returning 0 means end of file to curl. A read error has to abort instead, or a cut-off upload
  // would look complete.
  return n == 0 && std::ferror(static_cast<std::FILE*>(file)) != 0 ? CURL_READFUNC_ABORT : n;
}

// Lets curl rewind the file when the form has to be sent again, for example after a redirect that
// keeps the POST.
int SeekUpload(void* file, curl_off_t offset, int origin) {
  return std::fseek(static_cast<std::FILE*>(file), static_cast<long>(offset), origin) == 0
             ? CURL_SEEKFUNC_OK
             : CURL_SEEKFUNC_FAIL;
}

// curl calls this when the mime part that holds the file is freed.
void CloseUpload(void* file) { std::fclose(static_cast<std::FILE*>(file)); }

// The charset parameter of a Content-Type, lower-cased; "" when absent.
std::string CharsetOf(const std::string& contentType) {
  const std::string folded = FoldCase(contentType);
  const auto pos = folded.find("charset=");
  if (pos == std::string::npos) return {};
  // "charset=" is 8 characters long. From `text/html; charset="UTF-8"; x=1` this leaves `"utf-8";
  // x=1`; the cut at ";" and the removal of the quotes then give `utf-8`.
  std::string value = folded.substr(pos + 8);
  const auto end = value.find_first_of("; ");
  if (end != std::string::npos) value.resize(end);
  if (!value.empty() && value.front() == '"') value.erase(0, 1);
  if (!value.empty() && value.back() == '"') value.pop_back();
  return value;
}

// Code page of a charset name, 0 when it is not one we map.
int CodePageOfCharset(const std::string& charset) {
  if (charset == "utf-8" || charset == "utf8") return 65001;
  for (const char* prefix : {"windows-", "cp"}) {
    const std::string p(prefix);
    if (charset.rfind(p, 0) == 0) {
      try {
        // "windows-1250" gives 1250 and "cp852" gives 852. stoi throws when no digits follow the
        // prefix or the number overflows, and both cases count as unmapped.
        return std::stoi(charset.substr(p.size()));
      } catch (...) {
        return 0;
      }
    }
  }
  if (charset == "iso-8859-2") return 28592;
  return 0;
}

}  // namespace

// Inside a loan this is the borrowed pool, so a loan can be passed on. The pool is null when no
// multi handle could be created; borrowing that leaves the borrower on its own pool.
ConnectionPool ConnectionPool::OfThisThread() { return ConnectionPool(ThreadMulti()); }

// The previous value is kept so that nested loans unwind in order. borrowedMulti is thread-local,
// so the object must be destroyed on the thread that created it.
BorrowedConnections::BorrowedConnections(ConnectionPool pool)
    : previous_(std::exchange(borrowedMulti, static_cast<CURLM*>(pool.multi_))) {}

BorrowedConnections::~BorrowedConnections() { borrowedMulti = static_cast<CURLM*>(previous_); }

ServiceSession::ServiceSession(std::string serviceHost, ProxySettings proxy, CookieStore& cookies)
    : host_(std::move(serviceHost)), proxy_(std::move(proxy)), cookies_(cookies) {}

std::optional<std::string> ServiceSession::ProxyFor(bool allowProxy) const {
  if (!proxy_.useProxy || !allowProxy) return std::nullopt;
  return proxy_.host + ":" + std::to_string(proxy_.Port());
}

HttpResult ServiceSession::Post(const HttpRequest& request, const TransferHooks& hooks,
                                const std::filesystem::path* target) const {
  HttpResult result;
  Transfer transfer;
  transfer.hooks = &hooks;
  transfer.memory = request.bodyBuffer != nullptr ? request.bodyBuffer : &result.body;
  // Cleared before any early return, so a reused bodyBuffer cannot show the previous answer after
  // a failure.
  transfer.memory->clear();

  std::unique_ptr<std::FILE, FileCloser> file;
  if (target != nullptr) {
    // Opening with "wb" empties the target before anything is sent, so a failed request leaves an
    // empty or partial file behind. `file` is declared before `easy` and therefore closes after
    // the client handle is gone.
    file.reset(OpenHostFile(*target, "wb"));
    if (!file) {
      result.error = "cannot create " + Utf8HostPath(*target);
      return result;
    }
    transfer.file = file.get();
  }
  if (ProgramClosing()) {
    result.error = "the program is closing";
    result.aborted = true;
    return result;
  }

  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  CURLM* const multi = ThreadMulti();
  if (!easy || multi == nullptr) {
    result.error = "cannot create an HTTP client";
    return result;
  }
  CURL* e = easy.get();
  transfer.easy = e;
  const std::string url = Url(request.path);
  char errorBuffer[CURL_ERROR_SIZE] = {0};

  std::unique_ptr<curl_mime, MimeDeleter> mime(curl_mime_init(e));
  for (const auto& field : request.fields) {
    curl_mimepart* part = curl_mime_addpart(mime.get());
    curl_mime_name(part, field.name.c_str());
    // curl copies the value with its explicit length, so it may contain zero bytes.
    curl_mime_data(part, field.value.data(), field.value.size());
  }
  if (request.file) {
    curl_mimepart* part = curl_mime_addpart(mime.get());
    curl_mime_name(part, request.file->fieldName.c_str());
    const std::filesystem::path& upload = request.file->hostPath;
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(upload, ec);
    std::FILE* data = ec ? nullptr : OpenHostFile(upload, "rb");
    if (data == nullptr) {
      result.error = "cannot read " + Utf8HostPath(upload);
      return result;
    }
    // From here the mime part owns `data` and closes it through CloseUpload, whichever way Post
    // returns. The size is given up front so that curl can announce the length of the form.
    curl_mime_data_cb(part, static_cast<curl_off_t>(size), ReadUpload, SeekUpload, CloseUpload, data);
    curl_mime_filename(part, Utf8HostPath(upload.filename()).c_str());
    curl_mime_type(part, request.file->contentType.c_str());
  }

  std::unique_ptr<curl_slist, SlistDeleter> headers;
  curl_slist* list = nullptr;
  list = curl_slist_append(list, "Proxy-Connection: Keep-Alive");
  list = curl_slist_append(list, "Cache-control: no-cache");
  list = curl_slist_append(list, "Pragma: no-cache");
  list = curl_slist_append(list, ("Referer: " + url).c_str());
  list = curl_slist_append(list, "Expect:");  // no 100-continue round trip
  // curl does not copy the header list, so it has to live until the transfer is over.
  headers.reset(list);

  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_MIMEPOST, mime.get());
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(e, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(e, CURLOPT_SHARE, cookies_.Handle());
  curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 15L);
  // A status of 400 or above becomes a curl error, so an error page is not taken for an answer.
  curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);
  // Keeps curl from using signals, which is needed because requests run on more than one thread.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http");
  if (request.freshConnection) curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
  // Only tells whether a proxy applies; curl gets the host and the port separately.
  const auto proxy = ProxyFor(request.useProxy);
  if (proxy) {
    curl_easy_setopt(e, CURLOPT_PROXY, proxy_.host.c_str());
    curl_easy_setopt(e, CURLOPT_PROXYPORT, static_cast<long>(proxy_.Port()));
    curl_easy_setopt(e, CURLOPT_NOPROXY, "");  // the user's proxy wins over no_proxy
  } else {
    curl_easy_setopt(e, CURLOPT_PROXY, "");  // ignore *_proxy variables too
  }
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &WriteBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);

  // The read time-out counts from the last byte moved, as a blocking read
  // would; curl's low-speed check averages over seconds and lets a late
  // answer through.
  const auto readTimeout = std::chrono::milliseconds(request.readTimeoutMs);
  // Restarted here so that preparing the form does not count against the time-out.
  transfer.lastByte = Clock::now();
  curl_multi_add_handle(multi, e);
  CURLcode code = CURLE_OK;
  bool timedOut = false;
  bool done = false;
  while (!done) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      code = CURLE_FAILED_INIT;
      break;
    }
    int queued = 0;
    // Only one request runs on a pool at a time, so a finished message always belongs to this
    // handle.
    while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
      if (msg->msg == CURLMSG_DONE) {
        code = msg->data.result;
        done = true;
      }
    }
    if (done) break;
    // Checked after the finished messages, so an answer that completed in this round is not
    // reported as timed out. A readTimeoutMs of 0 turns the check off.
    if (request.readTimeoutMs > 0 && Clock::now() - transfer.lastByte >= readTimeout) {
      timedOut = true;
      code = CURLE_OPERATION_TIMEDOUT;
      break;
    }
    // Returns early when a socket has activity, so the interval limits only the idle wait.
    curl_multi_poll(multi, nullptr, 0, kPumpIntervalMs, nullptr);
    // The pump runs between perform calls, but events it handles must not start another request on
    // this thread's pool.
    const bool keepGoing = hooks.pump ? hooks.pump() : true;
    if (!keepGoing || ProgramClosing()) {
      result.aborted = true;
      code = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
  }
  // Reached on every way out of the loop: the pool outlives this request and must not keep a
  // handle that is about to be cleaned up.
  curl_multi_remove_handle(multi, e);

  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &result.status);
  char* type = nullptr;
  if (curl_easy_getinfo(e, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr)
    result.contentType = type;
  if (code == CURLE_ABORTED_BY_CALLBACK) result.aborted = true;
  // An abort is named first and a time-out second, because both also set `code` and would
  // otherwise get curl's generic text.
  if (result.aborted) {
    result.error = "the program is closing";
  } else if (timedOut) {
    result.error = "Read timed out: no data for " + std::to_string(request.readTimeoutMs) + " ms";
  } else if (code != CURLE_OK) {
    result.error = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code);
  } else if (transfer.writeFailed) {
    result.error = "cannot write the answer";
  } else {
    result.ok = true;
  }
  // The last bytes may still sit in the stdio buffer, so a full disk can show only here, after
  // curl has reported success.
  if (file && std::fflush(file.get()) != 0) {
    result.ok = false;
    result.error = "cannot write the answer";
  }
  return result;
}

namespace {

// Without a `ui` the pump stays empty and Post just keeps going. The pointer is captured as it is,
// so `ui` must outlive the request.
TransferHooks PumpOnly(UserInterface* ui) {
  TransferHooks hooks;
  if (ui != nullptr) hooks.pump = [ui] { return ui->ProcessPendingEvents(); };
  return hooks;
}

}  // namespace

std::string NET_PobierzForm(const ServiceSession& session, const std::string& path, const FormFields& fields,
                            bool packedAnswer, UserInterface* ui) {
  // The values follow the member order of HttpRequest, so reordering that struct changes what they
  // set.
  HttpRequest request{path, fields, std::nullopt, true, 10000};
  const HttpResult r = session.Post(request, PumpOnly(ui));
  if (!r.ok) return "ERR : " + r.error;
  if (!packedAnswer) return r.body;
  auto first = ReadFirstArchiveEntry(r.body);
  if (!first) return "ERR : the answer is not a readable archive";
  return *first;
}

std::string DownloadToFile(const ServiceSession& session, const std::string& path, const FormFields& fields,
                           const std::filesystem::path& hostTarget, bool allowProxy, bool repairMode,
                           UserInterface* ui) {
  HttpRequest request{path, fields, std::nullopt, allowProxy, 10000};
  TransferHooks hooks = PumpOnly(ui);
  // In repair mode the events are still pumped; only the progress display is left out.
  if (ui != nullptr && !repairMode) {
    hooks.onPhaseSize = [ui](TransferPhase phase, std::int64_t size) {
      if (phase == TransferPhase::Receiving) ui->SetProgressMax(size);
    };
    hooks.onProgress = [ui](TransferPhase phase, std::int64_t count) {
      if (phase != TransferPhase::Receiving) return;
      ui->SetProgress(count);
      ui->ProcessPendingEvents();
    };
  }
  const HttpResult r = session.Post(request, hooks, &hostTarget);
  if (!r.ok) return "0";
  std::error_code ec;
  // Post has closed the file by now, so the size is final. An empty file counts as a failure even
  // when the request succeeded.
  const auto size = std::filesystem::file_size(hostTarget, ec);
  return (!ec && size > 0) ? "1" : "0";
}

std::string WyslijRequest(const ServiceSession& session, const std::string& path, const FormFields& fields,
                          const FilePart& file, int codePage, UserInterface* ui) {
  HttpRequest request{path, fields, file, true, kWyslijTimeoutMs};
  request.freshConnection = true;  // the registration must never be sent twice
  const HttpResult r = session.Post(request, PumpOnly(ui));
  if (!r.ok) return "0";
  // With codePage 1250, a declared utf-8 body goes straight to ToAnsi, while iso-8859-2 (28592)
  // first passes through FromAnsi. A missing or unmapped charset leaves the bytes unchanged.
  const int declared = CodePageOfCharset(CharsetOf(r.contentType));
  if (declared == 0 || declared == codePage) return r.body;  // already in the code page
  return ToAnsi(declared == 65001 ? r.body : FromAnsi(r.body, declared), codePage);
}

}  // namespace vq
