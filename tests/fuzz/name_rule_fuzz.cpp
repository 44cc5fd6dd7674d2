// The rule for names from the service that become paths. Each input is one
// name; beyond "no crash", a name the rule lets through is, joined below a
// folder, left exactly as it is by the way Windows reads a path (separators
// "\" and "/", "." and "..", trailing dots and blanks dropped, devices), so it
// stays below that folder and names the same file on every machine.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "common/path_names.h"
#include "fuzz_support.h"

using namespace vq;

namespace {

const std::string kFolder = "C:\\Data\\";

// The components of a path as Windows would resolve them; nothing when a
// component would open a device or climb past the drive.
std::optional<std::vector<std::string>> WindowsComponents(std::string_view path) {
  std::vector<std::string> out;
  std::string part;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '\\' && path[i] != '/') {
      part += path[i];
      continue;
    }
    while (!part.empty() && (part.back() == '.' || part.back() == ' ')) {
      if (part == "." || part == "..") break;
      part.pop_back();
    }
    if (part == "..") {
      if (out.size() <= 1) return std::nullopt;
      out.pop_back();
    } else if (!part.empty() && part != ".") {
      std::string base = part.substr(0, part.find('.'));
      while (!base.empty() && base.back() == ' ') base.pop_back();
      for (char& c : base) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const bool numbered = base.size() == 4 && (base.rfind("com", 0) == 0 || base.rfind("lpt", 0) == 0) &&
                            base[3] >= '1' && base[3] <= '9';
      if (numbered || base == "con" || base == "nul" || base == "aux" || base == "prn") return std::nullopt;
      out.push_back(part);
    }
    part.clear();
  }
  return out;
}

// The plain components of a name as written, "." and empty parts left out.
std::vector<std::string> Written(std::string_view name) {
  std::vector<std::string> out;
  std::string part;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && name[i] != '\\' && name[i] != '/') {
      part += name[i];
      continue;
    }
    if (!part.empty() && part != ".") out.push_back(part);
    part.clear();
  }
  return out;
}

// Joined below the folder, Windows reads exactly the components written.
bool StaysAsWritten(std::string_view name) {
  const auto read = WindowsComponents(kFolder + std::string(name));
  if (!read || read->size() < 2 || (*read)[0] != "C:" || (*read)[1] != "Data") return false;
  const std::vector<std::string> below(read->begin() + 2, read->end());
  return !below.empty() && below == Written(name);
}

bool NoForbiddenByte(std::string_view name) {
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) return false;
    if (std::string_view("\\/:<>\"|?*").find(static_cast<char>(c)) != std::string_view::npos) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name = fuzz::AsText(data, size);

  if (IsPlainName(name)) {
    VQ_FUZZ_CHECK(!name.empty() && name.size() <= kMaxPathNameBytes);
    VQ_FUZZ_CHECK(NoForbiddenByte(name));
    VQ_FUZZ_CHECK(StaysAsWritten(name));
    VQ_FUZZ_CHECK(IsPlainRelativeName(name));
    VQ_FUZZ_CHECK(IsSafeEntryName(name));
    VQ_FUZZ_CHECK(GroupFolderName(name) == std::string(name));
  }
  if (IsPlainRelativeName(name)) {
    VQ_FUZZ_CHECK(name.find('/') == std::string_view::npos);
    VQ_FUZZ_CHECK(StaysAsWritten(name));
    VQ_FUZZ_CHECK(IsInsideFolder(kFolder, kFolder + std::string(name)));
    VQ_FUZZ_CHECK(IsSafeEntryName(name));
  }
  if (IsSafeEntryName(name) && !Written(name).empty()) VQ_FUZZ_CHECK(StaysAsWritten(name));
  if (IsInsideFolder(kFolder, name)) {
    VQ_FUZZ_CHECK(name.size() > kFolder.size());
    VQ_FUZZ_CHECK(StaysAsWritten(name.substr(kFolder.size())));
  }
  if (const auto folder = GroupFolderName(name)) {
    VQ_FUZZ_CHECK(IsPlainName(*folder));
    VQ_FUZZ_CHECK(name.substr(0, folder->size()) == *folder);
    VQ_FUZZ_CHECK(name.substr(folder->size()).find_first_not_of(". ") == std::string_view::npos);
    const auto path = GroupFolderPath(kFolder, name);
    VQ_FUZZ_CHECK(path && *path == kFolder + "Data\\" + *folder + "\\");
  } else {
    VQ_FUZZ_CHECK(!GroupFolderPath(kFolder, name));
  }
  return 0;
}
