#include <iconv.h>

#include <cerrno>
#include <map>
#include <memory>

#include "common/code_page_convert.h"
#include "common/text.h"

namespace vq {

namespace {

// iconv's names; it knows the ISO 8859 pages (28591-28599 on Windows) only
// by their ISO names.
std::string CodePageName(int codePage) {
  if (codePage >= 28591 && codePage <= 28599) return "ISO-8859-" + std::to_string(codePage - 28590);
  return "CP" + std::to_string(codePage);
}

struct IconvHandle {
  iconv_t cd = reinterpret_cast<iconv_t>(-1);
  ~IconvHandle() {
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
};

// iconv descriptors are costly to open; keep one per thread and direction.
iconv_t CachedIconv(const std::string& to, const std::string& from) {
  thread_local std::map<std::string, std::unique_ptr<IconvHandle>> cache;
  const std::string key = to + "<" + from;
  auto& slot = cache[key];
  if (!slot) {
    slot = std::make_unique<IconvHandle>();
    slot->cd = iconv_open(to.c_str(), from.c_str());
  }
  iconv(slot->cd, nullptr, nullptr, nullptr, nullptr);  // reset shift state
  return slot->cd;
}

// Converts, replacing each input unit that cannot be converted by "?".
// `unit` gives the length of the input unit starting at a position.
template <typename UnitLength>
std::string ConvertLossy(std::string_view input, const std::string& to, const std::string& from,
                         UnitLength unit) {
  iconv_t cd = CachedIconv(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(input);
  std::string out;
  out.reserve(input.size() + 8);
  char* in = const_cast<char*>(input.data());
  std::size_t inLeft = input.size();
  char buffer[4096];
  while (inLeft > 0) {
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    if (rc == static_cast<std::size_t>(-1)) {
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL: one character the other side cannot hold.
      std::size_t skip = unit(static_cast<unsigned char>(*in));
      if (skip > inLeft) skip = inLeft;
      out += '?';
      in += skip;
      inLeft -= skip;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  return out;
}

}  // namespace

std::string Utf8ToCodePage(std::string_view utf8, int codePage) {
  return ConvertLossy(utf8, CodePageName(codePage), "UTF-8", Utf8SequenceLength);
}

std::string CodePageToUtf8(std::string_view bytes, int codePage) {
  return ConvertLossy(bytes, "UTF-8", CodePageName(codePage), [](unsigned char) { return std::size_t{1}; });
}

}  // namespace vq
