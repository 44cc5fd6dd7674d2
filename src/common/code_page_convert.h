#pragma once
// The operating system's half of ToAnsi / FromAnsi (code_page_posix.cpp on
// iconv, code_page_win32.cpp on the Windows API). code_page.cpp passes on
// only text with a byte of 0x80 or above and a code page other than UTF-8.
//
// The rule both keep: each input character the other side cannot hold
// becomes one "?" and is skipped whole. A character is, in UTF-8, the bytes
// Utf8SequenceLength gives for its first byte (an invalid or cut-short
// sequence is skipped that far, as far as the text goes); in an ANSI code
// page, one byte. A code page the system does not know leaves text as it is.
#include <string>
#include <string_view>

namespace vq {

std::string Utf8ToCodePage(std::string_view utf8, int codePage);
std::string CodePageToUtf8(std::string_view bytes, int codePage);

}  // namespace vq
