#pragma once
// The check every path built from a service name passes before it is used:
// it must lie below the folder it was built for, both as written and as the
// machine resolves it (a link planted on the way may lead elsewhere).
#include <string_view>

namespace vq {

class Machine;

// True when `path` is below `folder` (ending with "\") as text
// (IsInsideFolder) and the host path of each of its folders on the way and
// of itself, links followed, is below the folder's. The folder itself is the
// caller's own (the machine keeps links away from it); pass the highest one
// the path was built in, so that its sub-folders are checked too. False for
// any path the machine refuses.
bool ResolvesInside(const Machine& machine, std::string_view folder, std::string_view path);

}  // namespace vq
