/*
 * Sends the downloader's form posts and turns each outcome into something the caller can test.
 * PostFormAnswer returns text, with failures folded into that text, while DownloadToMemory fills a
 * caller's buffer and reports success as a bool. Both use the same hooks, so a closing program
 * ends either transfer. LenientDigestCheck works separately on answer text and only splits, hashes
 * and logs.
 */
#include "downloader/service_requests.h"

#include "archive/archive.h"
#include "common/user_interface.h"
#include "crypto/digest.h"
#include "downloader/downloader_context.h"
#include "log/run_log.h"

namespace vq {
namespace {

// The downloader thread must not pump the window's events; it only gives up
// when the program is closing.
TransferHooks ThreadHooks() {
  TransferHooks hooks;
  hooks.pump = [] { return !ProgramClosing(); };
  return hooks;
}

}  // namespace

std::string PostFormAnswer(DownloaderContext& ctx, const FormFields& fields, const std::string& path,
                           bool zipped) {
  HttpRequest request{path, fields, std::nullopt, true, 10000};
  const HttpResult r = ctx.session.Post(request, ThreadHooks());
  std::string message;
  // A finished answer returns from inside this chain; the failing branches only set the message
  // and share the logging and return below it.
  if (!r.ok) {
    message = r.aborted ? "the program is closing" : r.error;
  } else if (!zipped) {
    return r.body;
  } else if (auto first = ReadFirstArchiveEntry(
                 r.body, [&ctx](std::string_view line) { ctx.log.WriteLogLine(line); })) {
    return *first;
  } else {
    message = "the answer is not a readable archive";
  }
  ctx.log.Failure(1012, message);
  return "ERR : " + message;
}

bool DownloadToMemory(DownloaderContext& ctx, const FormFields& fields, const std::string& path,
                      std::string& buffer) {
  // The request holds a pointer to the caller's buffer, so the buffer must outlive the post.
  HttpRequest request{path, fields, std::nullopt, true, 10000, &buffer};
  TransferHooks hooks = ThreadHooks();
  hooks.onPhaseSize = [&ctx](TransferPhase, std::int64_t size) { ctx.NotifyProgressMax(size); };
  hooks.onProgress = [&ctx](TransferPhase, std::int64_t count) { ctx.NotifyProgress(count); };
  const HttpResult r = ctx.session.Post(request, hooks);
  if (!r.ok) {
    buffer.clear();  // no part of a failed answer is used
    ctx.log.Failure(1160, r.aborted ? "the program is closing" : r.error);
    return false;
  }
  // An empty but successful answer returns false without a failure entry in the log.
  return !buffer.empty();
}

// For "D#\rrow\r\n" the digest is "D" and the body is the five characters after the first CR. The
// site number only labels the log lines.
bool LenientDigestCheck(std::string_view text, int site, RunLog& log) {
  if (text.empty()) return false;
  const std::size_t cr = text.find('\r');
  // Digest line: the digest, one separator character, CR.
  const std::string_view line = cr == std::string_view::npos ? text : text.substr(0, cr);
  const std::string_view digest = line.empty() ? line : line.substr(0, line.size() - 1);
  // Without a CR the whole text counts as the digest line and the body is empty.
  const std::string_view body = cr == std::string_view::npos ? std::string_view{} : text.substr(cr + 1);
  log.Detail("CRC Length=" + std::to_string(body.size()) + " Nr: " + std::to_string(site));
  if (SameDigest(MD5Hex(body), digest)) return true;
  // The second try hashes the body without its last two characters, "row" in the example, so a
  // digest taken before a closing CR LF also matches. Bodies under two characters become empty,
  // which keeps the length from wrapping.
  const std::string_view shortened = body.size() >= 2 ? body.substr(0, body.size() - 2) : std::string_view{};
  const std::string computed = MD5Hex(shortened);
  if (SameDigest(computed, digest)) return true;
  log.Detail("CRC ERROR !! Length=" + std::to_string(shortened.size()) + " Nr: " + std::to_string(site));
  log.Detail("MD5 Err : \r" + std::string(shortened) + "\rZdalna :" + std::string(digest) +
             "#\rLokalna :" + computed);
  return true;
}

}  // namespace vq
