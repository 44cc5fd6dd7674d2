#pragma once
// Names that arrive from the service (archive names, file names, group names,
// archive entries) and become part of a Windows path. A name that breaks
// these rules is never joined to a folder: it could climb out of it, name a
// device, or be written under another name by Windows than by the sandbox.
#include <optional>
#include <string>
#include <string_view>

namespace vq {

// The longest name a folder holds, in bytes.
inline constexpr std::size_t kMaxPathNameBytes = 255;

// One plain path component: not empty, not only dots and blanks, no "\", "/"
// or ":", no control character and none of <>"|?*, not a device name (CON,
// NUL, AUX, PRN, COM1-COM9, LPT1-LPT9, with or without an extension), at most
// 255 bytes, and not ending in a dot or a blank (Windows would drop them and
// write another name).
bool IsPlainName(std::string_view name);

// One or more plain components joined by "\" (a file name below its folder,
// such as "Szablony\raport.htm").
bool IsPlainRelativeName(std::string_view name);

// 32 hexadecimal digits, either case.
bool IsDigestText(std::string_view text);

// The folder name of a group: its trailing dots and blanks dropped, the rest
// a plain name; nothing when the name cannot be a folder.
std::optional<std::string> GroupFolderName(std::string_view group);

// `dataFolder` (ending with "\") + "Data\" + GroupFolderName + "\"; nothing
// when the group name cannot be a folder.
std::optional<std::string> GroupFolderPath(std::string_view dataFolder, std::string_view group);

// Whether a Windows path built for `folder` (ending with "\") still lies
// below it: it starts with the folder (case ignored) and the rest is plain
// components, a final "\" allowed.
bool IsInsideFolder(std::string_view folder, std::string_view path);

}  // namespace vq
