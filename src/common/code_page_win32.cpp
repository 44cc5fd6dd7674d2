#include <windows.h>

#include <algorithm>
#include <optional>

#include "common/code_page_convert.h"
#include "common/text.h"

namespace vq {
namespace {

// The code point of the well-formed UTF-8 sequence of `length` bytes at `i`;
// nothing for a cut-short, overlong or surrogate sequence or one past
// U+10FFFF (iconv refuses the same).
std::optional<char32_t> DecodeStrict(std::string_view s, std::size_t i, std::size_t length) {
  const auto lead = static_cast<unsigned char>(s[i]);
  if (length < 2 || i + length > s.size()) return std::nullopt;
  char32_t cp = length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
  for (std::size_t k = 1; k < length; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (c & 0x3F);
  }
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kSmallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return cp;
}

// C1 controls: Windows maps a code page's undefined bytes onto them, iconv
// leaves those bytes undefined; both sides call them unmappable.
bool IsC1Control(char32_t cp) { return cp >= 0x80 && cp <= 0x9F; }

// One code point into the code page; nothing when it has no exact form
// there (no best-fit look-alikes such as "l" for "ł").
std::optional<std::string> EncodeOne(char32_t cp, UINT codePage) {
  if (IsC1Control(cp)) return std::nullopt;
  wchar_t units[2];
  int count = 1;
  if (cp >= 0x10000) {
    units[0] = static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
    units[1] = static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    count = 2;
  } else {
    units[0] = static_cast<wchar_t>(cp);
  }
  char bytes[8];
  BOOL usedDefault = FALSE;
  const int n = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, units, count, bytes, sizeof bytes,
                                    nullptr, &usedDefault);
  if (n <= 0 || usedDefault) return std::nullopt;
  return std::string(bytes, static_cast<std::size_t>(n));
}

// The UTF-8 of `length` code-page bytes; nothing when they are undefined.
std::optional<std::string> DecodeBytes(const char* bytes, int length, UINT codePage) {
  wchar_t units[4];
  const int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, length, units, 4);
  if (n <= 0) return std::nullopt;
  std::string out;
  for (int k = 0; k < n; ++k) {
    char32_t cp = static_cast<char16_t>(units[k]);
    if (cp >= 0xD800 && cp <= 0xDBFF && k + 1 < n) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char16_t>(units[k + 1]) - 0xDC00);
      ++k;
    }
    if (IsC1Control(cp) || cp == 0xFFFD) return std::nullopt;
    AppendUtf8(cp, out);
  }
  return out;
}

}  // namespace

std::string Utf8ToCodePage(std::string_view utf8, int codePage) {
  const auto cp = static_cast<UINT>(codePage);
  if (IsValidCodePage(cp) == 0) return std::string(utf8);
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    const std::size_t length = Utf8SequenceLength(lead);
    const std::optional<char32_t> point = DecodeStrict(utf8, i, length);
    const std::optional<std::string> bytes = point ? EncodeOne(*point, cp) : std::nullopt;
    out += bytes ? *bytes : std::string("?");
    i += std::min(length, utf8.size() - i);
  }
  return out;
}

std::string CodePageToUtf8(std::string_view bytes, int codePage) {
  const auto cp = static_cast<UINT>(codePage);
  if (IsValidCodePage(cp) == 0) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // A lead byte with its trail byte is one character; when the pair is
    // undefined, only the lead byte is replaced and the trail byte is read
    // again on its own.
    const bool pair = IsDBCSLeadByteEx(cp, c) != 0 && i + 1 < bytes.size();
    std::optional<std::string> text = pair ? DecodeBytes(bytes.data() + i, 2, cp) : std::nullopt;
    if (text) {
      out += *text;
      i += 2;
      continue;
    }
    text = IsDBCSLeadByteEx(cp, c) != 0 ? std::nullopt : DecodeBytes(bytes.data() + i, 1, cp);
    out += text ? *text : std::string("?");
    ++i;
  }
  return out;
}

}  // namespace vq
