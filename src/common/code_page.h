#pragma once
// ANSI code pages. Internal text is UTF-8; the machine's ANSI code page is
// only used at the edges (stores, registry payloads, cipher).
#include <string>
#include <string_view>

namespace vq {

// UTF-8 to the bytes of an ANSI code page (1250, 1252, ...); characters the
// code page cannot hold become "?". Code page 65001 is UTF-8 itself.
std::string ToAnsi(std::string_view utf8, int codePage);
// ANSI code page bytes to UTF-8; bytes the code page leaves undefined become "?".
std::string FromAnsi(std::string_view bytes, int codePage);

}  // namespace vq
