#pragma once
// The wizard's on-screen log (Memo4): plain lines, never cleared.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vq {

class OnScreenLog {
 public:
  OnScreenLog();

  void AddLogLine(std::string_view text);
  const std::vector<std::string>& Lines() const { return lines_; }

  // Writes every line as ANSI text with CR LF; false when the file cannot be written.
  bool SaveAnsi(const std::filesystem::path& hostPath, int codePage) const;

 private:
  std::vector<std::string> lines_;
};

}  // namespace vq
