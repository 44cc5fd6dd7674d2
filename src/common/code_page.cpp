/*
 * Converts text between UTF-8 and an ANSI code page, copying ASCII text and code page 65001
 * unchanged and leaving the rest to the platform converter.
 */
#include "common/code_page.h"

#include "common/code_page_convert.h"

namespace vq {
namespace {

constexpr int kUtf8CodePage = 65001;

// Empty text counts as ASCII, so it never reaches the converter.
bool IsAscii(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::string ToAnsi(std::string_view utf8, int codePage) {
  if (IsAscii(utf8) || codePage == kUtf8CodePage) return std::string(utf8);
  return Utf8ToCodePage(utf8, codePage);
}

std::string FromAnsi(std::string_view bytes, int codePage) {
  if (IsAscii(bytes) || codePage == kUtf8CodePage) return std::string(bytes);
  return CodePageToUtf8(bytes, codePage);
}

}  // namespace vq
