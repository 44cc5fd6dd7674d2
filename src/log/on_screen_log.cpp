/*
 * Keeps the log's lines in memory, starting with a title and a blank line, and writes them to a
 * file on request.
 */
#include "log/on_screen_log.h"

#include <fstream>

#include "common/code_page.h"

namespace vq {

OnScreenLog::OnScreenLog() : lines_{"Instalacja Zelvaro PRO", ""} {}

void OnScreenLog::AddLogLine(std::string_view text) { lines_.emplace_back(text); }

bool OnScreenLog::SaveAnsi(const std::filesystem::path& hostPath, int codePage) const {
  std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  for (const auto& line : lines_) out << ToAnsi(line, codePage) << "\r\n";
  // Flushed first, so a failed buffered write shows in the result.
  out.flush();
  return static_cast<bool>(out);
}

}  // namespace vq
