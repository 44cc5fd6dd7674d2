#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace vq {

// 32 uppercase hexadecimal digits of the MD5 of the bytes; "" when the digest fails.
std::string MD5Hex(std::string_view bytes);

// MD5Hex of a file's bytes; "1" when the file does not exist, "" when it
// cannot be read. Takes a host path (the machine maps Windows paths).
std::string FileMD5Hex(const std::filesystem::path& hostPath);

// Digest texts from the service may be in either case.
bool SameDigest(std::string_view a, std::string_view b);

}  // namespace vq
