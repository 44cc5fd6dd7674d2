#pragma once
// String and UTF-8 helpers shared by every layer.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vq {

// Every backslash + "n" becomes a line break.
std::string ExpandLineBreaks(std::string_view text);

std::string ToUpperAscii(std::string_view text);
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to);
std::vector<std::string> SplitText(std::string_view text, char separator);
std::string_view TrimText(std::string_view text);

// Length of the UTF-8 sequence a lead byte starts (1 for a stray byte).
std::size_t Utf8SequenceLength(unsigned char lead);
// Decodes one UTF-8 code point at `i` and advances past it; a stray or
// truncated sequence gives its first byte as is.
char32_t DecodeUtf8(std::string_view s, std::size_t& i);
// Appends one code point as UTF-8.
void AppendUtf8(char32_t codePoint, std::string& out);

// Number of UTF-8 characters (code points) of a text.
std::size_t CharCount(std::string_view utf8);

}  // namespace vq
