#pragma once
// The downloader's two requests to the service and its lenient answer check.
#include <string>
#include <string_view>

#include "net/service_session.h"

namespace vq {

class RunLog;
struct DownloaderContext;

// One form POST; the body as UTF-8 text (the first entry of the ZIP answer
// when `zipped`), or "ERR : " + message after "EXCEPT Line 1012: ".
std::string PostFormAnswer(DownloaderContext& ctx, const FormFields& fields, const std::string& path,
                           bool zipped);

// One form POST whose body goes into `buffer` (its memory reused), with
// progress hand-offs. True when it arrived and is not empty; empty after a failure.
bool DownloadToMemory(DownloaderContext& ctx, const FormFields& fields, const std::string& path,
                      std::string& buffer);

// The answer envelope check of the downloader: a digest mismatch is logged
// ("CRC ERROR !!", "MD5 Err : ") but the answer is still used. False only for
// an empty text.
bool LenientDigestCheck(std::string_view text, int site, RunLog& log);

}  // namespace vq
