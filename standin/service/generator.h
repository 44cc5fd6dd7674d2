#pragma once
// Deterministic data sets for the stand-in service: the same options and
// seed always give the same files, byte for byte.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "dates.h"

namespace vq::standin {

struct GeneratorOptions {
  std::uint64_t seed = 1;
  int usGroups = 1;           // display names ending in "(US)"
  int indiaGroups = 1;        // display names ending in "(India)"
  int plainGroups = 1;        // display names without a region suffix
  int mandatoryGroups = 1;    // G6 = "1": always downloaded
  bool specialGroups = true;  // "Akcje", "Indexy_GPW" and "NC" (22-byte archive records)
  int instrumentsPerGroup = 3;
  int bigGroupInstruments = 0;  // when > 0, the first plain group holds this many instruments
  int years = 1;                // years of daily quotes (weekdays) ending on endDate
  CivilDate endDate{2019, 12, 31};
  int parentEvery = 3;  // every n-th instrument is a child (G7) of the one before; 0: none
  int codePage = 1250;
  // The stand-in program carried as "vantiqo.exe", "UpdGUI.exe" and "update.exe";
  // empty: a small shell script that exits 0.
  std::filesystem::path programBinary;
  // When set, the program archives carry Windows stand-in programs from this
  // folder instead: each name's own file ("vantiqo.exe", ...) when present,
  // otherwise kWindowsStandinProgram, so a data set carries Windows executables.
  std::filesystem::path windowsPrograms;
};

// The Windows stand-in program's file name as the Windows build writes it.
inline constexpr const char* kWindowsStandinProgram = "vantiqo-standin-program.exe";

// "tiny" (tests, under 1 MB), "demo" (the README's run command) or "large"
// (benchmarks). Throws std::invalid_argument for another name.
GeneratorOptions PresetOptions(std::string_view preset);

struct GeneratedSummary {
  int groups = 0;
  long instruments = 0;  // index rows of all groups
  long dataEntries = 0;  // data-archive entries of all groups
};

// Writes a data set into `dataDir`, which must be missing, empty or an earlier
// data set (it is then replaced). Throws std::runtime_error on failure.
GeneratedSummary GenerateDataset(const std::filesystem::path& dataDir, const GeneratorOptions& options);

// The stand-in program built with the project, or an empty path when it was not built.
std::filesystem::path BuiltProgramBinary();

}  // namespace vq::standin
