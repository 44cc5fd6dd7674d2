#pragma once
// Links on Windows: symbolic links, junctions and every other reparse point,
// and under Wine a Unix symbolic link, which shows as a plain file or as a
// folder with reparse tag 0 and is followed by every delete and write call.
// Only the final path of an open handle tells where a path really leads, so
// the machine compares it with the path it was given before it writes or
// deletes anything.
#include <windows.h>

#include <string>
#include <string_view>

namespace vq::win32 {

// Where an open handle leads (GetFinalPathNameByHandleW) without its "\\?\";
// "" when that cannot be told or is a network path.
std::wstring FinalPath(HANDLE handle);

// Whether two absolute paths name the same entry, as Windows compares names.
bool SamePath(std::wstring_view a, std::wstring_view b);

// Whether an absolute path reaches exactly what it names: its deepest existing
// component opens as itself (so no component on the way is a link) and is no
// reparse point, and the rest is plainly missing: under Wine, where a dangling
// link looks missing, a missing last component is checked to be a free name.
bool ReachesItself(const std::wstring& full);

enum class EntryKind {
  File,    // a file, or a link itself where the system can open one as itself
  Folder,  // an empty real folder
};

// Deletes one entry through a handle that has been checked to hold the entry
// the path names; a link the system only lets us open through (Wine) is
// refused and stays. `clearReadOnly` clears the read-only bit first and puts
// it back when the entry stays.
bool DeleteEntry(const std::wstring& full, EntryKind kind, bool clearReadOnly);

}  // namespace vq::win32
