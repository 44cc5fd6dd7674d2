#include "platform/path_inside.h"

#include "common/case_fold.h"
#include "common/path_names.h"
#include "platform/host_file.h"
#include "platform/machine.h"

namespace vq {

namespace {

// Component by component, without case: both host paths come from the same
// machine, which spells existing components as they are stored.
bool HostPathBelow(const std::filesystem::path& path, const std::filesystem::path& folder) {
  const auto p = path.lexically_normal();
  const auto f = folder.lexically_normal();
  auto pi = p.begin();
  for (auto fi = f.begin(); fi != f.end(); ++fi) {
    if (fi->empty()) continue;  // a trailing separator
    if (pi == p.end() || !EqualsNoCase(Utf8HostPath(*pi), Utf8HostPath(*fi))) return false;
    ++pi;
  }
  for (; pi != p.end(); ++pi)
    if (!pi->empty()) return true;
  return false;
}

}  // namespace

bool ResolvesInside(const Machine& machine, std::string_view folder, std::string_view path) {
  if (!IsInsideFolder(folder, path)) return false;
  try {
    const std::filesystem::path base = machine.HostPath(folder);
    // Component by component from the folder down: a link on the way is
    // refused before anything is looked up beyond it.
    for (std::size_t end = folder.size(); end < path.size();) {
      std::size_t next = path.find('\\', end);
      if (next == std::string_view::npos) next = path.size();
      if (!HostPathBelow(machine.HostPath(path.substr(0, next)), base)) return false;
      end = next + 1;
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace vq
