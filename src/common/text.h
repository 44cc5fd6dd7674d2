#pragma once
// Text helpers shared by every layer. Internal text is UTF-8; the machine's
// ANSI code page is only used at the edges (stores, registry payloads, cipher).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vq {

struct LocalTime {
  int year = 1970, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// The current local wall-clock time of the host.
LocalTime NowLocal();

// "YYYY-MM-DD".
std::string IsoDateText(int year, int month, int day);
std::string IsoDateText(const LocalTime& t);

// Every backslash + "n" becomes a line break.
std::string ExpandLineBreaks(std::string_view text);

// A time of day in a Windows long time format ("HH:mm:ss", "h:mm:ss tt", ...).
std::string FormatLongTime(std::string_view format, const LocalTime& t);

// UTF-8 to the bytes of an ANSI code page (1250, 1252, ...); characters the
// code page cannot hold become "?". Code page 65001 is UTF-8 itself.
std::string ToAnsi(std::string_view utf8, int codePage);
// ANSI code page bytes to UTF-8; bytes the code page leaves undefined become "?".
std::string FromAnsi(std::string_view bytes, int codePage);

// Windows compares names without regard to case; ASCII letters fold, and so do
// the Latin letters of the Central European and Western code pages.
std::string FoldCase(std::string_view utf8);
bool EqualsNoCase(std::string_view a, std::string_view b);

std::string ToUpperAscii(std::string_view text);
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to);
std::vector<std::string> SplitText(std::string_view text, char separator);
std::string_view TrimText(std::string_view text);

// Appends one code point as UTF-8.
void AppendUtf8(char32_t codePoint, std::string& out);

// Number of UTF-8 characters (code points) of a text.
std::size_t CharCount(std::string_view utf8);

}  // namespace vq
