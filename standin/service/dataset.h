#pragma once
// The data-set folder the stand-in service serves (README.md describes every
// file). Text files are UTF-8 with one row per line; the service turns them
// into answers, so a data set can be edited by hand.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vq::standin {

namespace layout {
inline constexpr const char* kSettings = "dataset.ini";
inline constexpr const char* kCatalogue = "catalogue.txt";
inline constexpr const char* kFileList = "files.txt";
inline constexpr const char* kRegistration = "registration.txt";
inline constexpr const char* kProgramsDir = "programs";
inline constexpr const char* kIndexDir = "index";
inline constexpr const char* kDatesDir = "dates";
inline constexpr const char* kDataDir = "data";
}  // namespace layout

struct DatasetSettings {
  int codePage = 1250;                   // ANSI code page of the file-list and registration digests
  std::string cookieName = "VQSESSION";  // cookie set on the registration answer
  std::string msgText = "Serwis w przerwie technicznej";  // text after "MSG " in an MSG answer
};

// Reads dataset.ini ("key=value" lines, "#" comments); defaults for what is missing.
DatasetSettings ReadDatasetSettings(const std::filesystem::path& dataDir);
std::string DatasetSettingsText(const DatasetSettings& settings);

// The file-name stem of a group or archive name: bytes other than ASCII
// letters, digits, "_" and "-" become "%XX", so no name can leave its folder.
std::string FileStem(std::string_view name);

// The lines of a text file without their line ends (LF or CR LF); empty
// lines are skipped. Nothing when the file cannot be read.
std::optional<std::vector<std::string>> ReadLines(const std::filesystem::path& path);
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);
// Writes through a temporary file and a rename, so a reader never sees half a file.
void WriteWholeFile(const std::filesystem::path& path, std::string_view bytes);

// The fields of a row "a;b;c;" (each field ended by ";").
std::vector<std::string> RowFields(std::string_view row);

// Where each answer's source lies.
std::filesystem::path IndexFile(const std::filesystem::path& dataDir, std::string_view group);
std::filesystem::path DateListFile(const std::filesystem::path& dataDir, std::string_view group);
std::filesystem::path DataArchiveFile(const std::filesystem::path& dataDir, std::string_view group);

// The archive of the file list whose name, before its first ".", equals the
// "FILE" field (ASCII case ignored); nothing when there is none or when the
// listed name could leave the programs folder.
std::optional<std::filesystem::path> ProgramArchiveFile(const std::filesystem::path& dataDir,
                                                        std::string_view fileField);

}  // namespace vq::standin
