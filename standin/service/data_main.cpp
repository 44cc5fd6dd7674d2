// vantiqo-standin-data: writes a deterministic data set for the stand-in service.
#include <iostream>
#include <string>

#include "generator.h"

namespace {

// Returns the exit code so that callers can write "return Usage(...)". A null error, as --help
// passes, prints the usage text alone, still with code 2.
int Usage(const char* error) {
  if (error) std::cerr << "vantiqo-standin-data: " << error << "\n";
  std::cerr << "usage: vantiqo-standin-data [--out DIR] [--preset tiny|demo|large] [--seed N]\n"
               "  [--end-date YYYY-MM-DD] [--years N] [--us-groups N] [--india-groups N]\n"
               "  [--plain-groups N] [--mandatory-groups N] [--no-special-groups] [--instruments N]\n"
               "  [--big-group-instruments N] [--parent-every N] [--code-page N] [--program FILE]\n"
               "  [--windows-programs DIR]  (DIR: vantiqo.exe, UpdGUI.exe, update.exe or one\n"
               "                            vantiqo-standin-program.exe for all three)\n";
  return 2;
}

// Accepts whole numbers from 0 to 1000000 and leaves out untouched on failure. std::stol stops at
// the first character that does not fit, so for "12x" used is 2 while the size is 3, and the text
// is refused. Empty or overflowing text makes it throw, which also ends as false.
bool ToInt(const std::string& text, int& out) {
  try {
    std::size_t used = 0;
    const long v = std::stol(text, &used);
    if (used != text.size() || v < 0 || v > 1000000) return false;
    out = static_cast<int>(v);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vq::standin;
  std::filesystem::path out = "standin-data";
  // The preset comes first, so the other options refine it wherever they stand.
  std::string preset = "tiny";
  // If --preset is given more than once, the last one wins. With "--years 3 --preset large" the
  // large preset is loaded first and the main loop then sets years to 3.
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--preset") preset = argv[i + 1];
  GeneratorOptions o;
  try {
    // An exception for a preset that cannot be resolved is reported as a usage error, before
    // anything is written.
    o = PresetOptions(preset);
  } catch (const std::exception& e) {
    return Usage(e.what());
  }
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") return Usage(nullptr);
    if (arg == "--no-special-groups") {
      o.specialGroups = false;
      continue;
    }
    // From here on an option takes the next argument as its value. This test precedes the name
    // lookup, so an unknown option in last place is reported as missing its value.
    if (i + 1 >= argc) return Usage(("missing value after " + arg).c_str());
    const std::string value = argv[++i];
    // Maps the option to the field it sets, so that one range check serves all the numeric
    // options. Null means the option is not one of them and is handled by the chain below. A new
    // numeric option needs a row here and a line in Usage().
    int* number = arg == "--years"                   ? &o.years
                  : arg == "--us-groups"             ? &o.usGroups
                  : arg == "--india-groups"          ? &o.indiaGroups
                  : arg == "--plain-groups"          ? &o.plainGroups
                  : arg == "--mandatory-groups"      ? &o.mandatoryGroups
                  : arg == "--instruments"           ? &o.instrumentsPerGroup
                  : arg == "--big-group-instruments" ? &o.bigGroupInstruments
                  : arg == "--parent-every"          ? &o.parentEvery
                  : arg == "--code-page"             ? &o.codePage
                                                     : nullptr;
    if (number != nullptr) {
      if (!ToInt(value, *number)) return Usage((arg + " needs a whole number").c_str());
    } else if (arg == "--out") {
      out = value;
    } else if (arg == "--preset") {
      // taken above
    } else if (arg == "--seed") {
      try {
        o.seed = std::stoull(value);
      } catch (const std::exception&) {
        return Usage("--seed needs a number");
      }
    } else if (arg == "--end-date") {
      const auto date = ParseIsoDate(value);
      if (!date) return Usage("--end-date needs YYYY-MM-DD");
      o.endDate = *date;
    } else if (arg == "--program") {
      o.programBinary = value;
    } else if (arg == "--windows-programs") {
      o.windowsPrograms = value;
    } else {
      return Usage(("unknown option " + arg).c_str());
    }
  }
  try {
    // Reached only once the whole command line has been accepted, so a usage error (code 2) leaves
    // no partial data set. A failure while generating gives code 1 instead.
    const GeneratedSummary s = GenerateDataset(out, o);
    // The closing label follows the options: a Windows programs folder takes precedence over
    // --program, and with neither the program is named a placeholder.
    std::cout << "wrote " << out.string() << ": " << s.groups << " groups, " << s.instruments
              << " instruments, " << s.dataEntries << " data entries"
              << (!o.windowsPrograms.empty() ? " (Windows programs)"
                  : o.programBinary.empty()  ? " (placeholder program)"
                                             : "")
              << "\n";
  } catch (const std::exception& e) {
    std::cerr << "vantiqo-standin-data: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
