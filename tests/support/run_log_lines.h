#pragma once
// The messages of a run log file: each line without its CR and without the
// date and time columns (from the first tab on, tabs kept).
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vq::test {

inline std::vector<std::string> RunLogMessages(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t tab = line.find('\t');
    lines.push_back(tab == std::string::npos ? line : line.substr(tab));
  }
  return lines;
}

}  // namespace vq::test
