/*
 * Folds capitals to small letters in UTF-8 text and compares texts on that basis. FoldCase handles
 * ASCII bytes directly and sends longer sequences through DecodeUtf8, FoldCodePoint and
 * AppendUtf8. EqualsNoCase compares in place and builds folded copies only when the sizes differ
 * or a byte of 0x80 or above turns up.
 */
#include "common/case_fold.h"

#include "common/text.h"

namespace vq {

namespace {

char32_t FoldCodePoint(char32_t cp) {
  if (cp >= 'A' && cp <= 'Z') return cp + 32;
  // 0xD7 is the multiplication sign, which has no small form.
  if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 32;  // Latin-1 capitals
  if (cp >= 0x100 && cp <= 0x17F) {
    // Latin Extended-A pairs capital/small on even/odd, except the 0x139..0x148
    // and 0x179..0x17E runs where the capital is odd.
    if ((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E)) {
      // 0x141 is odd and becomes 0x142; 0x142 is even and stays.
      return (cp % 2 == 1) ? cp + 1 : cp;
    }
    if (cp == 0x130 || cp == 0x131 || cp == 0x138 || cp == 0x149 || cp == 0x17F) return cp;
    return (cp % 2 == 0) ? cp + 1 : cp;
  }
  return cp;
}

}  // namespace

std::string FoldCase(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
      ++i;
      continue;
    }
    const std::size_t start = i;
    const char32_t cp = DecodeUtf8(utf8, i);
    if (cp < 0x80) {  // stray byte kept as is
      out.append(utf8.substr(start, i - start));
      continue;
    }
    AppendUtf8(FoldCodePoint(cp), out);
  }
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() == b.size()) {
    bool same = true;
    for (std::size_t i = 0; i < a.size() && same; ++i) {
      unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
      // A multi-byte letter cannot be folded byte by byte, so both texts are folded whole.
      if (x >= 0x80 || y >= 0x80) return FoldCase(a) == FoldCase(b);
      if (x >= 'A' && x <= 'Z') x += 32;
      if (y >= 'A' && y <= 'Z') y += 32;
      same = x == y;
    }
    return same;
  }
  return FoldCase(a) == FoldCase(b);
}

}  // namespace vq
