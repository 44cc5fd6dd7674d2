#pragma once
// A whole-number field of one stand-in record line ("connection",
// "bytes_in", ...); -1 when the line has none.
#include <string>

namespace vq::test {

inline long long RecordNumber(const std::string& line, const std::string& key) {
  const std::string tag = "\"" + key + "\":";
  const auto at = line.find(tag);
  if (at == std::string::npos) return -1;
  try {
    return std::stoll(line.substr(at + tag.size()));
  } catch (const std::exception&) {
    return -1;
  }
}

}  // namespace vq::test
