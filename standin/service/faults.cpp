/*
 * Maps the words of fault rules to enums, parses the rule text and decides which fault a request
 * gets. FaultBook::Next reads and parses the file afresh, then walks the rules in file order and
 * takes the first usable fault and the first usable delay. The counts of spent rules live in
 * memory, keyed by rule text, so they outlast edits to the file until Forget clears them.
 */
#include "faults.h"

#include <array>
#include <charconv>
#include <utility>

#include "common/text.h"
#include "dataset.h"

namespace vq::standin {

namespace {

constexpr std::array<std::pair<Endpoint, std::string_view>, 7> kEndpoints = {{
    {Endpoint::Register, "register"},
    {Endpoint::Catalogue, "catalogue"},
    {Endpoint::FileList, "filelist"},
    {Endpoint::ProgramFile, "file"},
    {Endpoint::Index, "index"},
    {Endpoint::DateList, "datelist"},
    {Endpoint::DataArchive, "data"},
}};

constexpr std::array<std::pair<FaultKind, std::string_view>, 11> kKinds = {{
    {FaultKind::Fail, "fail"},
    {FaultKind::WrongDigest, "wrong-digest"},
    {FaultKind::ShortDigest, "short-digest"},
    {FaultKind::Refuse, "refuse"},
    {FaultKind::Msg, "msg"},
    {FaultKind::NoCookie, "no-cookie"},
    {FaultKind::Empty, "empty"},
    {FaultKind::Delay, "delay"},
    {FaultKind::Drop, "drop"},
    {FaultKind::Corrupt, "corrupt"},
    {FaultKind::Hangup, "hangup"},
}};

// The whole text must be one decimal number from 0 up: an empty text, "5x", "-1" or a value too
// large for long gives nothing.
std::optional<long> Number(std::string_view text) {
  long v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < 0) return std::nullopt;
  return v;
}

bool IsArchive(Endpoint e) { return e == Endpoint::ProgramFile || e == Endpoint::DataArchive; }

}  // namespace

std::string_view EndpointName(Endpoint endpoint) {
  for (const auto& [e, name] : kEndpoints)
    if (e == endpoint) return name;
  return "?";
}

std::optional<Endpoint> EndpointFromName(std::string_view name) {
  for (const auto& [e, n] : kEndpoints)
    if (n == name) return e;
  return std::nullopt;
}

std::string_view FaultKindName(FaultKind kind) {
  for (const auto& [k, name] : kKinds)
    if (k == kind) return name;
  return "?";
}

std::optional<FaultKind> FaultKindFromName(std::string_view name) {
  for (const auto& [k, n] : kKinds)
    if (n == name) return k;
  return std::nullopt;
}

// Next skips a rule that fails this test without spending it, so "* no-cookie 1" waits for a
// registration request even when other requests come first.
bool FaultApplies(FaultKind kind, Endpoint endpoint) {
  switch (kind) {
    case FaultKind::Fail:
    case FaultKind::Empty:
    case FaultKind::Delay:
    case FaultKind::Drop:
    case FaultKind::Hangup:
      return true;
    case FaultKind::WrongDigest:
    case FaultKind::ShortDigest:
    case FaultKind::Refuse:
    case FaultKind::Msg:
      return !IsArchive(endpoint);
    case FaultKind::NoCookie:
      return endpoint == Endpoint::Register;
    case FaultKind::Corrupt:
      return IsArchive(endpoint) || endpoint == Endpoint::Index;
  }
  return false;
}

ParsedFaults ParseFaultText(std::string_view text) {
  ParsedFaults parsed;
  for (const std::string& raw : SplitText(text, '\n')) {
    std::string line(TrimText(raw));
    // The comment is cut off before the line becomes the rule's key, so changing only the comment
    // keeps its spent count.
    if (const auto hash = line.find('#'); hash != std::string::npos)
      line = std::string(TrimText(line.substr(0, hash)));
    if (line.empty()) continue;
    std::vector<std::string> words;
    for (const std::string& w : SplitText(ReplaceAll(line, "\t", " "), ' '))
      if (!w.empty()) words.push_back(w);
    FaultRule rule;
    rule.line = line;
    const auto kind = words.size() >= 3 ? FaultKindFromName(words[1]) : std::nullopt;
    const bool endpointOk = words.size() >= 3 && (words[0] == "*" || EndpointFromName(words[0]));
    const auto count =
        words.size() >= 3 ? (words[2] == "*" ? std::optional<long>(-1) : Number(words[2])) : std::nullopt;
    const bool needsArgument = kind && (*kind == FaultKind::Delay || *kind == FaultKind::Corrupt);
    // A missing argument reads as 0, which the check below accepts except for delay and corrupt.
    // An argument that is given must be a number for every kind.
    const auto argument = words.size() >= 4 ? Number(words[3]) : std::optional<long>(0);
    if (!kind || !endpointOk || !count || !argument || words.size() > 4 ||
        (needsArgument && words.size() < 4)) {
      parsed.errors.push_back("not a fault rule: " + line);
      continue;
    }
    rule.endpoint = words[0];
    rule.kind = *kind;
    rule.count = static_cast<int>(*count);
    rule.argument = *argument;
    parsed.rules.push_back(std::move(rule));
  }
  return parsed;
}

void FaultBook::Forget() {
  std::lock_guard lock(mutex_);
  spent_.clear();
}

FaultDecision FaultBook::Next(Endpoint endpoint) {
  FaultDecision decision;
  if (file_.empty()) return decision;
  // A file that is absent or cannot be read means no faults, not an error.
  const auto text = ReadWholeFile(file_);
  if (!text) return decision;
  const ParsedFaults parsed = ParseFaultText(*text);
  std::lock_guard lock(mutex_);
  bool delayTaken = false;
  for (const FaultRule& rule : parsed.rules) {
    if (rule.endpoint != "*" && rule.endpoint != EndpointName(endpoint)) continue;
    if (!FaultApplies(rule.kind, endpoint)) continue;
    const bool isDelay = rule.kind == FaultKind::Delay;
    // One delay and one other fault can be taken together. A rule passed over here keeps its
    // count: with "index fail 1" above "index empty 1", the first index request fails and the
    // second is empty.
    if (isDelay ? delayTaken : decision.fault.has_value()) continue;
    // A new line starts at 0. Identical lines share this counter, so writing "index fail 1" twice
    // still gives one failure, and a "*" rule counts across endpoints.
    int& spent = spent_[rule.line];
    // A count of -1 never runs out, and a count of 0 never applies.
    if (rule.count >= 0 && spent >= rule.count) continue;
    ++spent;
    if (isDelay) {
      decision.delayMs = rule.argument;
      delayTaken = true;
    } else {
      decision.fault = rule;
    }
  }
  return decision;
}

}  // namespace vq::standin
