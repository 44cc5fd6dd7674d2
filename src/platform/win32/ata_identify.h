#pragma once
// The serial-number field of a drive's ATA identification data.
#include <cstddef>
#include <optional>
#include <string>

namespace vq::win32 {

constexpr std::size_t kAtaIdentifySize = 512;

// Words 10-19 of the 512 bytes, two characters a word, high byte first;
// blanks and control characters trimmed. std::nullopt when nothing is left.
std::optional<std::string> AtaSerialNumber(const unsigned char* identify);

}  // namespace vq::win32
