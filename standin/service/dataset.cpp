/*
 * Reads and writes the files of a data set folder and works out where each group's files lie in
 * it. Settings and the program list both go through ReadLines, which builds on ReadWholeFile;
 * program rows are then split by RowFields. Group names become file names through FileStem, so
 * writer and reader must both use the path functions here to meet at the same file. Nothing is
 * cached: each call reads the disk again. Absent files come back as empty optionals or default
 * settings, while a failed write throws.
 */
#include "dataset.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/case_fold.h"
#include "common/text.h"

namespace vq::standin {

namespace fs = std::filesystem;

// A missing file gives the defaults. Unknown keys and lines without "=" are skipped, and a
// repeated key takes its last usable value.
DatasetSettings ReadDatasetSettings(const fs::path& dataDir) {
  DatasetSettings s;
  const auto lines = ReadLines(dataDir / layout::kSettings);
  if (!lines) return s;
  for (const std::string& line : *lines) {
    if (line.empty() || line[0] == '#') continue;
    // Only the first "=" splits the line, so "msg_text=a=b" gives the value "a=b".
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key(TrimText(std::string_view(line).substr(0, eq)));
    const std::string value(TrimText(std::string_view(line).substr(eq + 1)));
    if (key == "code_page") {
      try {
        // Text that is no number throws and leaves the code page as it was.
        s.codePage = std::stoi(value);
      } catch (const std::exception&) {
      }
    } else if (key == "cookie_name" && !value.empty()) {
      // An empty cookie name is ignored and the earlier one stays, whereas msg_text may be set to
      // empty.
      s.cookieName = value;
    } else if (key == "msg_text") {
      s.msgText = value;
    }
  }
  return s;
}

// Writes the keys that ReadDatasetSettings looks for, one to a line, so a value must not contain a
// line break.
std::string DatasetSettingsText(const DatasetSettings& s) {
  return "# Stand-in service data set\ncode_page=" + std::to_string(s.codePage) +
         "\ncookie_name=" + s.cookieName + "\nmsg_text=" + s.msgText + "\n";
}

// Letters, digits, "_" and "-" stay; any other byte becomes "%" and two hex digits, so "A/B" turns
// into "A%2FB". The unsigned char matters: a negative value would index outside kHex. An empty
// name becomes a bare "%", which no other name can produce because an escape always has its two
// digits.
std::string FileStem(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : name) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out.empty() ? std::string("%") : out;
}

std::optional<std::string> ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return buffer.str();
}

// Writes beside the target and renames at the end, so a reader does not meet a half-written file
// under the real name. The inner block closes the stream first, since Windows may refuse to rename
// an open file.
void WriteWholeFile(const fs::path& path, std::string_view bytes) {
  const fs::path temp = path.string() + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + temp.string());
  }
  fs::rename(temp, path);
}

std::optional<std::vector<std::string>> ReadLines(const fs::path& path) {
  const auto text = ReadWholeFile(path);
  if (!text) return std::nullopt;
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Start may equal the size, which happens after a final newline; the empty line found there is
  // dropped like any blank one. "a\r\n\nb" yields "a" and "b".
  while (start <= text->size()) {
    auto end = text->find('\n', start);
    if (end == std::string::npos) end = text->size();
    std::string line = text->substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// A semicolon ends a field rather than separating two, so "a;b;" gives a and b, and text after the
// last semicolon is not returned.
std::vector<std::string> RowFields(std::string_view row) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (row[i] == ';') {
      fields.emplace_back(row.substr(start, i - start));
      start = i + 1;
    }
  }
  return fields;
}

fs::path IndexFile(const fs::path& dataDir, std::string_view group) {
  return dataDir / layout::kIndexDir / (FileStem(group) + ".txt");
}
fs::path DateListFile(const fs::path& dataDir, std::string_view group) {
  return dataDir / layout::kDatesDir / (FileStem(group) + ".txt");
}
fs::path DataArchiveFile(const fs::path& dataDir, std::string_view group) {
  return dataDir / layout::kDataDir / (FileStem(group) + ".zip");
}

// Finds the row whose third field, cut at its first dot and compared without regard to case,
// equals fileField: "updgui" matches "UpdGUI.zip". The first match decides, even if its name is
// then refused. Whether the archive exists is left to the caller.
std::optional<fs::path> ProgramArchiveFile(const fs::path& dataDir, std::string_view fileField) {
  const auto rows = ReadLines(dataDir / layout::kFileList);
  if (!rows) return std::nullopt;
  for (const std::string& row : *rows) {
    const auto fields = RowFields(row);
    if (fields.size() < 3) continue;
    const std::string& archive = fields[2];
    const std::string stem = archive.substr(0, archive.find('.'));
    if (!EqualsNoCase(stem, fileField)) continue;
    // Only a plain name inside the programs folder is served.
    if (archive.empty() || archive.find_first_of("/\\:") != std::string::npos || archive == "." ||
        archive == "..")
      return std::nullopt;
    return dataDir / layout::kProgramsDir / archive;
  }
  return std::nullopt;
}

}  // namespace vq::standin
