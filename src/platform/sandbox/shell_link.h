#pragma once
// Writes Windows shell-link (.lnk) files: header, LinkInfo with the local base
// path (ANSI and Unicode), and the working directory string.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vq::sandbox {

struct ShellLinkData {
  std::string targetPath;  // Windows path, UTF-8
  std::string workingDir;  // Windows path, UTF-8; empty = none
  std::uint32_t volumeSerial = 0;
  std::uint32_t targetAttributes = 0x20;  // FILE_ATTRIBUTE_ARCHIVE
  std::uint32_t targetSize = 0;
  std::uint64_t fileTime = 0;  // FILETIME of the target (100 ns since 1601)
  int ansiCodePage = 1250;
};

std::vector<std::uint8_t> BuildShellLink(const ShellLinkData& link);

// The target and working directory read back from a link built above
// (Unicode fields preferred); empty strings when the data is not such a link.
struct ShellLinkFields {
  std::string targetPath;
  std::string workingDir;
};
ShellLinkFields ParseShellLink(const std::vector<std::uint8_t>& bytes);

}  // namespace vq::sandbox
