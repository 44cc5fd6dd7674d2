/*
 * Decides whether a name may become part of a Windows path, and builds group folder paths from
 * names that pass. IsPlainName judges one component, and IsPlainRelativeName applies it to each
 * part between backslashes. GroupFolderPath cleans the group name, joins it to the data folder and
 * has IsInsideFolder check the finished path.
 */
#include "common/path_names.h"

#include <array>

#include "common/case_fold.h"

namespace vq {

namespace {

bool IsDeviceName(std::string_view name) {
  // Windows opens the device whatever extension follows, and ignores blanks before it.
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  // Device names have three or four bytes, so other lengths skip the folding. "NUL .txt" arrives
  // here as "NUL" and is still caught.
  if (base.size() != 3 && base.size() != 4) return false;
  const std::string folded = FoldCase(base);
  static constexpr std::array<std::string_view, 4> kPlain = {"con", "nul", "aux", "prn"};
  for (std::string_view device : kPlain)
    if (folded == device) return true;
  // Only the digits 1 to 9 make a port device; "com0" is not treated as one.
  if (folded.size() == 4 && (folded.compare(0, 3, "com") == 0 || folded.compare(0, 3, "lpt") == 0))
    return folded[3] >= '1' && folded[3] <= '9';
  return false;
}

bool IsForbiddenByte(unsigned char c) {
  if (c < 0x20 || c == 0x7F) return true;
  switch (c) {
    case '\\':
    case '/':
    case ':':
    case '<':
    case '>':
    case '"':
    case '|':
    case '?':
    case '*':
      return true;
    default:
      return false;
  }
}

}  // namespace

bool IsPlainName(std::string_view name) {
  if (name.empty() || name.size() > kMaxPathNameBytes) return false;
  if (name.find_first_not_of(". ") == std::string_view::npos) return false;
  if (name.back() == '.' || name.back() == ' ') return false;
  for (char c : name)
    if (IsForbiddenByte(static_cast<unsigned char>(c))) return false;
  return !IsDeviceName(name);
}

bool IsPlainRelativeName(std::string_view name) {
  while (true) {
    const auto slash = name.find('\\');
    // An empty component is not a plain name, so a leading, doubled or final backslash fails here.
    if (!IsPlainName(name.substr(0, slash))) return false;
    if (slash == std::string_view::npos) return true;
    name.remove_prefix(slash + 1);
  }
}

bool IsDigestText(std::string_view text) {
  if (text.size() != 32) return false;
  for (char c : text) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

// "Raporty. " becomes "Raporty"; a name of only dots and blanks shrinks to nothing and is refused.
std::optional<std::string> GroupFolderName(std::string_view group) {
  while (!group.empty() && (group.back() == '.' || group.back() == ' ')) group.remove_suffix(1);
  if (!IsPlainName(group)) return std::nullopt;
  return std::string(group);
}

std::optional<std::string> GroupFolderPath(std::string_view dataFolder, std::string_view group) {
  const auto name = GroupFolderName(group);
  if (!name) return std::nullopt;
  std::string path = std::string(dataFolder) + "Data\\" + *name + "\\";
  // This also refuses a data folder that is empty or lacks its final backslash.
  if (!IsInsideFolder(dataFolder, path)) return std::nullopt;
  return path;
}

bool IsInsideFolder(std::string_view folder, std::string_view path) {
  // The path must be longer than the folder, so the rest below has at least one character and
  // back() is valid.
  if (folder.empty() || folder.back() != '\\' || path.size() <= folder.size()) return false;
  if (!EqualsNoCase(path.substr(0, folder.size()), folder)) return false;
  std::string_view rest = path.substr(folder.size());
  // Only one final backslash is dropped; a second leaves an empty last component, which is
  // refused.
  if (rest.back() == '\\') rest.remove_suffix(1);
  return IsPlainRelativeName(rest);
}

}  // namespace vq
