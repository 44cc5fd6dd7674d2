#pragma once
// The request recipe every exchange with the maker's service follows: a
// multipart form POST over plain HTTP to "http://" + ServiceHost + path, the
// user's proxy and the run's shared cookie store. Transfers run on curl's
// multi interface so the caller's event pump turns at least every 50 ms.
// Each request has its own client handle; the TCP connection under it is
// kept for the next request of the same thread (one pool per thread), so a
// request costs one round trip instead of a handshake and one.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/wizard_values.h"

namespace vq {

class CookieStore;
class UserInterface;

struct FormField {
  std::string name;
  std::string value;
};
using FormFields = std::vector<FormField>;

struct FilePart {
  std::string fieldName;
  std::filesystem::path hostPath;
  std::string contentType = "application/octet-stream";
};

enum class TransferPhase { Sending, Receiving };

struct HttpRequest {
  std::string path;  // absolute, starts with "/"
  FormFields fields;
  std::optional<FilePart> file;
  bool useProxy = true;  // the caller may forbid the proxy for this request
  // Abort when no byte arrives for this long (0: no bound).
  long readTimeoutMs = 10000;
  // When set, the body goes here instead of HttpResult::body: cleared first,
  // its memory kept, so a caller that downloads one large body after another
  // reuses the same pages.
  std::string* bodyBuffer = nullptr;
  // Never take a kept connection: a request that must not reach the service
  // twice, since curl may send a request again when a kept connection turns
  // out closed.
  bool freshConnection = false;
};

struct HttpResult {
  bool ok = false;          // transport and HTTP status both fine
  long status = 0;          // HTTP status, 0 when none arrived
  std::string error;        // transport or status message when !ok
  std::string body;         // raw bytes (empty when written to a file)
  std::string contentType;  // as announced
  bool aborted = false;     // the event pump asked to stop (program closing)
};

// Hooks a transfer calls while it runs. All optional.
struct TransferHooks {
  // Called at least every 50 ms while the request blocks; false aborts it.
  std::function<bool()> pump;
  // Announced size of a phase (> 0 only), once when the phase starts.
  std::function<void(TransferPhase, std::int64_t)> onPhaseSize;
  // Bytes of the phase moved so far, on every change.
  std::function<void(TransferPhase, std::int64_t)> onProgress;
};

// A thread's connection pool, lent to a helper thread that sends requests on
// its behalf while it waits: the helper's requests ride the connections the
// thread's own would have, so moving work off the thread opens none.
class ConnectionPool {
 public:
  // The pool the calling thread's requests run on.
  static ConnectionPool OfThisThread();

 private:
  friend class BorrowedConnections;
  explicit ConnectionPool(void* multi) : multi_(multi) {}
  void* multi_;
};

// While it lives, the calling thread's requests run on `pool`. The lending
// thread sends no request meanwhile and outlives the loan: one request at a
// time on a pool.
class BorrowedConnections {
 public:
  explicit BorrowedConnections(ConnectionPool pool);
  ~BorrowedConnections();
  BorrowedConnections(const BorrowedConnections&) = delete;
  BorrowedConnections& operator=(const BorrowedConnections&) = delete;

 private:
  void* previous_;
};

class ServiceSession {
 public:
  ServiceSession(std::string serviceHost, ProxySettings proxy, CookieStore& cookies);

  // The low-level POST; the body goes to memory, or to `target` when given
  // (created or truncated before the request).
  HttpResult Post(const HttpRequest& request, const TransferHooks& hooks,
                  const std::filesystem::path* target = nullptr) const;

  std::string Url(const std::string& path) const { return "http://" + host_ + path; }
  // The proxy a request would use, as "host:port"; nullopt without proxy.
  std::optional<std::string> ProxyFor(bool allowProxy) const;

  CookieStore& Cookies() const { return cookies_; }

 private:
  std::string host_;
  ProxySettings proxy_;
  CookieStore& cookies_;
};

// The wizard's request operations on a session. `ui` pumps window events
// while requests block and shows DownloadToFile's progress.

// NET_PobierzForm ("fetch by form").
// The answer body decoded as UTF-8 (for a packed answer, the first entry of
// the ZIP the service sends), or "ERR : " + message.
std::string NET_PobierzForm(const ServiceSession& session, const std::string& path, const FormFields& fields,
                            bool packedAnswer, UserInterface* ui);

// "1" when the body was saved to `hostTarget` and is not empty, else "0".
// Progress reaches `ui` unless `repairMode`.
std::string DownloadToFile(const ServiceSession& session, const std::string& path, const FormFields& fields,
                           const std::filesystem::path& hostTarget, bool allowProxy, bool repairMode,
                           UserInterface* ui);

// WyslijRequest ("send"): the registration request's transport: the answer decoded by its declared
// character set and converted to the ANSI code page; "0" on any failure.
inline constexpr long kWyslijTimeoutMs = 60000;
std::string WyslijRequest(const ServiceSession& session, const std::string& path, const FormFields& fields,
                          const FilePart& file, int codePage, UserInterface* ui);

}  // namespace vq
