/*
 * Serialises a shell link into a byte vector and reads the target and working directory back out
 * of one. Both directions work byte by byte through little-endian helpers, so neither host byte
 * order nor alignment matters. The builder appends sections in file order and patches the LinkInfo
 * offsets once its contents are placed; the parser walks the same order with a running position.
 * The flags word decides which sections exist, so a section and its flag must change together on
 * both sides.
 */
#include "platform/sandbox/shell_link.h"

#include "common/code_page.h"
#include "common/text.h"

namespace vq::sandbox {

namespace {

// Bits of the header's flags word; the parser tests the same constants that the builder sets.
constexpr std::uint32_t kHasLinkInfo = 0x2;
constexpr std::uint32_t kHasWorkingDir = 0x10;
constexpr std::uint32_t kIsUnicode = 0x80;
// Sum of the fixed header fields, 76 bytes. The parser also uses it as the position of the first
// optional section.
constexpr std::uint32_t kHeaderSize = 0x4C;
constexpr std::uint32_t kLinkInfoHeaderSize = 0x24;  // with the Unicode offsets
constexpr std::uint32_t kDriveFixed = 3;

// Keeps only the low 16 bits, low byte first: 0x1234 is stored as 34 12.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void Put64(std::vector<std::uint8_t>& out, std::uint64_t v) {
  Put32(out, static_cast<std::uint32_t>(v));
  Put32(out, static_cast<std::uint32_t>(v >> 32));
}
// Overwrites four bytes that must already exist; it neither grows the vector nor checks the range.
void Set32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// Reads past the end give 0 instead of failing. The top byte is cast before the shift so that
// values from 0x80 up don't run into the sign bit of int.
std::uint32_t Get32(const std::vector<std::uint8_t>& in, std::size_t at) {
  if (at + 4 > in.size()) return 0;
  return in[at] | (in[at + 1] << 8) | (in[at + 2] << 16) | (static_cast<std::uint32_t>(in[at + 3]) << 24);
}
std::uint16_t Get16(const std::vector<std::uint8_t>& in, std::size_t at) {
  if (at + 2 > in.size()) return 0;
  return static_cast<std::uint16_t>(in[at] | (in[at + 1] << 8));
}

// Expects well-formed UTF-8, as continuation bytes are masked but not verified. "ł" (C5 82) gives
// (5 << 6) | 2 = 0x142.
std::u16string ToUtf16(std::string_view utf8) {
  std::u16string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    std::uint32_t cp = c;
    std::size_t len = 1;
    if (c >= 0xF0 && i + 3 < utf8.size()) {
      cp = ((c & 0x07u) << 18) | ((utf8[i + 1] & 0x3Fu) << 12) | ((utf8[i + 2] & 0x3Fu) << 6) |
           (utf8[i + 3] & 0x3Fu);
      len = 4;
    } else if (c >= 0xE0 && i + 2 < utf8.size()) {
      cp = ((c & 0x0Fu) << 12) | ((utf8[i + 1] & 0x3Fu) << 6) | (utf8[i + 2] & 0x3Fu);
      len = 3;
    } else if (c >= 0xC0 && i + 1 < utf8.size()) {
      cp = ((c & 0x1Fu) << 6) | (utf8[i + 1] & 0x3Fu);
      len = 2;
    }
    i += len;
    // Code points above the 16-bit range need a surrogate pair: U+1F600 less 0x10000 is 0xF600,
    // giving D83D and DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string FromUtf16(const std::u16string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t cp = text[i];
    // Joins a high surrogate with the unit after it, which is taken to be its low half. A high
    // surrogate at the very end is passed on alone.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size()) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    AppendUtf8(cp, out);
  }
  return out;
}

void PutUtf16z(std::vector<std::uint8_t>& out, const std::u16string& s) {
  for (char16_t c : s) Put16(out, c);
  Put16(out, 0);
}

// Stops at a zero unit or at the end of the data, so a start beyond the end gives an empty string.
std::u16string ReadUtf16z(const std::vector<std::uint8_t>& in, std::size_t at) {
  std::u16string out;
  for (; at + 1 < in.size(); at += 2) {
    const char16_t c = Get16(in, at);
    if (c == 0) break;
    out.push_back(c);
  }
  return out;
}

}  // namespace

std::vector<std::uint8_t> BuildShellLink(const ShellLinkData& link) {
  std::vector<std::uint8_t> out;
  std::uint32_t flags = kHasLinkInfo | kIsUnicode;
  if (!link.workingDir.empty()) flags |= kHasWorkingDir;

  // ShellLinkHeader
  Put32(out, kHeaderSize);
  static constexpr std::uint8_t kClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                              0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
  out.insert(out.end(), std::begin(kClsid), std::end(kClsid));
  Put32(out, flags);
  Put32(out, link.targetAttributes);
  Put64(out, link.fileTime);  // creation
  Put64(out, link.fileTime);  // access
  Put64(out, link.fileTime);  // write
  Put32(out, link.targetSize);
  Put32(out, 0);  // icon index
  Put32(out, 1);  // SW_SHOWNORMAL
  Put16(out, 0);  // hot key
  Put16(out, 0);
  Put32(out, 0);
  Put32(out, 0);

  // LinkInfo: VolumeID + LocalBasePath (ANSI), empty common suffix, and the Unicode forms.
  const std::size_t infoStart = out.size();
  for (int i = 0; i < 9; ++i) Put32(out, 0);  // header, patched below
  const std::uint32_t volumeOffset = static_cast<std::uint32_t>(out.size() - infoStart);
  Put32(out, 0x11);  // VolumeIDSize: 16 bytes + empty label
  Put32(out, kDriveFixed);
  Put32(out, link.volumeSerial);
  Put32(out, 0x10);  // label offset
  out.push_back(0);  // empty label
  // Measured rather than computed, as the ANSI and UTF-16 lengths of a path can differ. For "C:\a"
  // the offsets come out as 53 for the base path, 58 for the suffix, 59 and 69 for the Unicode
  // forms, with a total size of 71.
  const std::uint32_t basePathOffset = static_cast<std::uint32_t>(out.size() - infoStart);
  const std::string ansi = ToAnsi(link.targetPath, link.ansiCodePage);
  out.insert(out.end(), ansi.begin(), ansi.end());
  out.push_back(0);
  const std::uint32_t suffixOffset = static_cast<std::uint32_t>(out.size() - infoStart);
  out.push_back(0);
  const std::uint32_t basePathUnicodeOffset = static_cast<std::uint32_t>(out.size() - infoStart);
  PutUtf16z(out, ToUtf16(link.targetPath));
  const std::uint32_t suffixUnicodeOffset = static_cast<std::uint32_t>(out.size() - infoStart);
  Put16(out, 0);
  // The size includes the nine header fields, as the parser adds it to the section start to reach
  // the strings.
  Set32(out, infoStart + 0, static_cast<std::uint32_t>(out.size() - infoStart));
  Set32(out, infoStart + 4, kLinkInfoHeaderSize);
  Set32(out, infoStart + 8, 0x1);  // VolumeIDAndLocalBasePath
  Set32(out, infoStart + 12, volumeOffset);
  Set32(out, infoStart + 16, basePathOffset);
  Set32(out, infoStart + 20, 0);  // no network location
  Set32(out, infoStart + 24, suffixOffset);
  Set32(out, infoStart + 28, basePathUnicodeOffset);
  Set32(out, infoStart + 32, suffixUnicodeOffset);

  // StringData: WORKING_DIR, counted UTF-16 without terminator.
  if (!link.workingDir.empty()) {
    const std::u16string dir = ToUtf16(link.workingDir);
    // The count is in UTF-16 units, not bytes, so a surrogate pair counts as two. The field holds
    // 65535 at most.
    Put16(out, static_cast<std::uint32_t>(dir.size()));
    for (char16_t c : dir) Put16(out, c);
  }
  Put32(out, 0);  // terminal extra-data block
  return out;
}

ShellLinkFields ParseShellLink(const std::vector<std::uint8_t>& in) {
  ShellLinkFields f;
  // Get32 needs just four bytes, so the length is tested as well before the fixed header is relied
  // on.
  if (Get32(in, 0) != kHeaderSize || in.size() < kHeaderSize) return f;
  const std::uint32_t flags = Get32(in, 20);
  std::size_t at = kHeaderSize;
  // The list's size field doesn't count its own two bytes, hence the extra 2.
  if (flags & 0x1) at += 2 + Get16(in, at);  // LinkTargetIDList
  if (flags & kHasLinkInfo) {
    const std::uint32_t size = Get32(in, at);
    const std::uint32_t headerSize = Get32(in, at + 4);
    // The Unicode offset at 28 exists only in the longer header; with a shorter one targetPath
    // stays empty.
    if (headerSize >= 0x24) f.targetPath = FromUtf16(ReadUtf16z(in, at + Get32(in, at + 28)));
    at += size;
  }
  const bool unicode = flags & kIsUnicode;
  // Reads at the shared position and moves it past the string, so a Unicode count of 4 advances 2
  // + 8 bytes. A null destination skips the string but still advances.
  auto readString = [&](std::string* into) {
    const std::uint16_t count = Get16(in, at);
    at += 2;
    std::u16string s;
    for (std::uint16_t i = 0; i < count; ++i)
      s.push_back(unicode ? Get16(in, at + std::size_t{2} * i) : in[at + i]);
    at += unicode ? 2u * count : count;
    if (into) *into = FromUtf16(s);
  };
  // The strings carry no tags and are stored in flag order, so those before the working directory
  // must be consumed even though their text isn't kept.
  if (flags & 0x4) readString(nullptr);  // name
  if (flags & 0x8) readString(nullptr);  // relative path
  if (flags & kHasWorkingDir) readString(&f.workingDir);
  return f;
}

}  // namespace vq::sandbox
