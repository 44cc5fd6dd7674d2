#pragma once
// The shortcuts of an installation: which, where, with which target.
#include <string>
#include <string_view>

#include "common/wizard_values.h"
#include "platform/machine.h"

namespace vq {

// Saves the shortcut `shortcutName`.lnk to `folders.installFolder` +
// `targetFile` in the places the check boxes allow; allPlaces adds the
// desktop, quick-launch and Start-menu places to the program folder.
// Failures are ignored.
void CreateShortcut(Machine& machine, const FolderChoice& folders, std::string_view targetFile,
                    std::string_view shortcutName, bool allPlaces);

// Deletes the shortcuts of this and earlier releases and both "vantiqo"
// program folders. Failures are ignored.
void RemoveShortcuts(Machine& machine);

}  // namespace vq
