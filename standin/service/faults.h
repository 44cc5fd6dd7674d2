#pragma once
// Fault injection for the stand-in service. The fault file holds one rule a
// line, "endpoint kind count [argument]"; it is read again for every request,
// so a test can change it while the service runs.
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vq::standin {

// The seven requests, by the names fault rules and the record use.
enum class Endpoint { Register, Catalogue, FileList, ProgramFile, Index, DateList, DataArchive };
std::string_view EndpointName(Endpoint endpoint);
std::optional<Endpoint> EndpointFromName(std::string_view name);

enum class FaultKind {
  Fail,         // text: an answer without "<END>"; archives: HTTP 503
  WrongDigest,  // digest line of other bytes
  ShortDigest,  // digest of the body without its final two characters
  Refuse,       // body "0"
  Msg,          // body "MSG " + text
  NoCookie,     // registration answered without a cookie
  Empty,        // HTTP 200 with an empty body
  Delay,        // answer after `argument` ms (combines with one other rule)
  Drop,         // half the answer, then the connection is closed
  Corrupt,      // archive entry number `argument` (from 0) fails its CRC
  Hangup,       // the request is taken, then its connection closes before any answer byte
};
std::string_view FaultKindName(FaultKind kind);
std::optional<FaultKind> FaultKindFromName(std::string_view name);
// Whether a kind means something for an endpoint; other rules are not spent there.
bool FaultApplies(FaultKind kind, Endpoint endpoint);

struct FaultRule {
  std::string endpoint;  // an endpoint name or "*"
  FaultKind kind = FaultKind::Fail;
  int count = 1;      // requests it applies to; -1 for "*" (every request)
  long argument = 0;  // ms for delay, entry number for corrupt
  std::string line;   // the rule's text: its count is spent per distinct line
};

struct ParsedFaults {
  std::vector<FaultRule> rules;
  std::vector<std::string> errors;  // one text per line that is not a rule
};
ParsedFaults ParseFaultText(std::string_view text);

// What one request gets.
struct FaultDecision {
  std::optional<FaultRule> fault;  // at most one rule besides a delay
  long delayMs = 0;
};

class FaultBook {
 public:
  explicit FaultBook(std::filesystem::path file) : file_(std::move(file)) {}
  // Reads the file again, picks the first unspent rules for the endpoint and spends them.
  FaultDecision Next(Endpoint endpoint);
  // Every rule counts as unspent again.
  void Forget();

 private:
  std::filesystem::path file_;
  std::mutex mutex_;
  std::map<std::string, int> spent_;  // by rule line
};

}  // namespace vq::standin
