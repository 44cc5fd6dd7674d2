/*
 * Builds a whole data set from the options: program archives with their file list, then for each
 * planned group a data archive, an index and a date list, and last the catalogue. Groups and
 * instruments are planned first, and MakeSeries then derives quotes from each plan's seed, once
 * for the index figures and again when an archive entry's bytes are produced. Randomness comes
 * from the seed alone and not from the clock, so the order of the plans and of the random draws is
 * part of the output.
 */
#include "generator.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "crypto/digest.h"
#include "dataset.h"
#include "zip_writer.h"

#ifndef VQ_STANDIN_PROGRAM_PATH
// Without a path from the build, BuiltProgramBinary returns an empty path and ProgramBytes falls
// back to its shell script.
#define VQ_STANDIN_PROGRAM_PATH ""
#endif

namespace vq::standin {

namespace fs = std::filesystem;

namespace {

// GenerateDataset writes its catalogue rows in this column order, each of the 15 fields ended by
// ";", so a change here needs the same change there.
constexpr const char* kCatalogueHeader =
    "Lp;Name;ChngDT;ChngTI;DateZP;TimeZP;Count;G1;G2;G3;G4;G5;G6;G7;AnFund;";

// The SplitMix64 step: neighbouring inputs give unrelated outputs, which lets plain counters and
// row numbers serve as seeds.
std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

// A counter hashed by Mix. The standard library's distributions may differ between
// implementations, while this gives the same numbers everywhere. One more or one fewer draw shifts
// all later values of the same object.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() { return Mix(state_++ * 0x2545F4914F6CDD1DULL + 1); }
  // n must not be 0, as it is the divisor; the result lies in 0..n-1.
  std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(Next() % n); }

 private:
  std::uint64_t state_;
};

struct GroupPlan {
  std::string name;
  std::string display;   // G3
  std::string category;  // G1
  std::string currency;  // G2
  bool mandatory = false;
  bool wide = false;  // 22-byte archive records
  int instruments = 0;
};

struct InstrumentPlan {
  int lp = 0;
  long plk = 0;
  int parentLp = 0;  // 0: no parent
  int firstDay = 0;
  int lastDay = 0;
  std::uint64_t seed = 0;
};

// With no records all fields stay 0, and with one record prevDay and prevValue stay 0;
// GenerateDataset tests for these zeros when it fills the index row.
struct SeriesSummary {
  int firstDay = 0, lastDay = 0, prevDay = 0;
  std::uint32_t lastValue = 0, prevValue = 0;
  std::size_t records = 0;
};

// Low byte first, whatever the byte order of the machine.
void PutU16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}
void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The quotes of one instrument: one record per weekday from firstDay to
// lastDay, a random walk of about 2 % a day; the archive entry's bytes when
// `bytes` is given.
SeriesSummary MakeSeries(const InstrumentPlan& plan, bool wide, std::string* bytes) {
  Random rnd(plan.seed);
  SeriesSummary s;
  // Values are counted in ten-thousandths, as Decimal4 prints them, so a walk starts between
  // 10.0000 and 199.9999.
  std::uint32_t value = 100000 + rnd.Below(1900000);
  for (int day = plan.firstDay; day <= plan.lastDay; ++day) {
    if (!IsWeekday(day)) continue;
    const std::uint32_t open = value;
    const auto delta = static_cast<std::int64_t>(rnd.Below(801)) - 400;
    // delta runs from -400 to 400, so a day moves the value by at most 2 %: 100000 with delta 400
    // becomes 102000. The 64-bit product cannot overflow, and the floor of 100 below keeps the
    // value above zero.
    std::int64_t next = static_cast<std::int64_t>(value) + static_cast<std::int64_t>(value) * delta / 20000;
    value = static_cast<std::uint32_t>(std::max<std::int64_t>(next, 100));
    if (bytes != nullptr) {
      // Two bytes hold the days since 1990-01-01, so a plan must not start before kFirstStoreDay.
      // PlanInstruments sees to that for the start of the period.
      PutU16(*bytes, static_cast<std::uint16_t>(day - kFirstStoreDay));
      if (wide) {
        const std::uint32_t spread = 1 + rnd.Below(std::max<std::uint32_t>(value / 100, 1));
        PutU32(*bytes, open);
        PutU32(*bytes, std::max(open, value) + spread);
        const std::uint32_t low = std::min(open, value);
        // The values are unsigned, so a spread as large as the low price would wrap round; such a
        // record gets 1 instead.
        PutU32(*bytes, low > spread ? low - spread : 1);
        PutU32(*bytes, value);
        PutU32(*bytes, 100 + rnd.Below(1000000));
      } else {
        PutU32(*bytes, value);
      }
    }
    if (s.records == 0) s.firstDay = day;
    // The last record moves to the previous one before it is overwritten, so these two lines must
    // stay ahead of the next two.
    s.prevDay = s.lastDay;
    s.prevValue = s.lastValue;
    s.lastDay = day;
    s.lastValue = value;
    ++s.records;
  }
  return s;
}

// Prints a count of ten-thousandths with four decimals: 123456 gives "12.3456". The sign is
// written apart from the digits, since the whole part of -5000 is 0 and could not carry it in
// "-0.5000".
std::string Decimal4(std::int64_t scaled) {
  char buf[40];
  const bool negative = scaled < 0;
  const std::uint64_t a = static_cast<std::uint64_t>(negative ? -scaled : scaled);
  std::snprintf(buf, sizeof buf, "%s%llu.%04llu", negative ? "-" : "",
                static_cast<unsigned long long>(a / 10000), static_cast<unsigned long long>(a % 10000));
  return buf;
}

// The position of a group in this list becomes its catalogue number and part of its instruments'
// seeds, so inserting a group changes the quotes of those after it.
std::vector<GroupPlan> PlanGroups(const GeneratorOptions& o) {
  std::vector<GroupPlan> groups;
  auto add = [&](GroupPlan g) {
    // A count of 0 in a plan stands for the common number of instruments; only the first plain
    // group may bring its own.
    if (g.instruments <= 0) g.instruments = std::max(o.instrumentsPerGroup, 0);
    groups.push_back(std::move(g));
  };
  char buf[96];
  for (int i = 1; i <= o.usGroups; ++i) {
    std::snprintf(buf, sizeof buf, "US_Fund_%02d", i);
    add({buf, "US Equity Funds " + std::to_string(i) + " (US)", "Funds", "USD", false, false, 0});
  }
  for (int i = 1; i <= o.plainGroups; ++i) {
    std::snprintf(buf, sizeof buf, "PL_Fund_%02d", i);
    add({buf, "Fundusze dłużne " + std::to_string(i), "Fundusze", "PLN", false, false,
         i == 1 && o.bigGroupInstruments > 0 ? o.bigGroupInstruments : 0});
  }
  for (int i = 1; i <= o.indiaGroups; ++i) {
    std::snprintf(buf, sizeof buf, "IN_Fund_%02d", i);
    add({buf, "India Growth Funds " + std::to_string(i) + " (India)", "Funds", "INR", false, false, 0});
  }
  for (int i = 1; i <= o.mandatoryGroups; ++i) {
    add({i == 1 ? std::string("Waluty") : "Waluty_" + std::to_string(i),
         i == 1 ? std::string("Kursy walut") : "Kursy walut " + std::to_string(i), "Waluty", "PLN", true,
         false, 0});
  }
  if (o.specialGroups) {
    add({"Akcje", "Akcje GPW", "Akcje", "PLN", false, true, 0});
    add({"Indexy_GPW", "Indeksy GPW", "Indeksy", "PLN", false, true, 0});
    add({"NC", "NewConnect", "Akcje", "PLN", false, true, 0});
  }
  return groups;
}

// nextPlk runs on from group to group, so an instrument number is unique in the whole data set and
// not just in its group.
std::vector<InstrumentPlan> PlanInstruments(const GeneratorOptions& o, const GroupPlan& g,
                                            std::size_t groupIndex, long& nextPlk) {
  const int endDay = DayNumber(o.endDate);
  // The period covers whole calendar years up to the end date: 5 years ending 2019-12-31 start on
  // 2015-01-01. It never starts before the first day the store can express.
  const int periodStart =
      std::max(DayNumber({o.endDate.year - std::max(o.years, 1) + 1, 1, 1}), kFirstStoreDay);
  std::vector<InstrumentPlan> out;
  for (int i = 0; i < g.instruments; ++i) {
    InstrumentPlan p;
    p.plk = nextPlk++;
    // Lp is the instrument's number, the name of its archive entry, so the
    // statistics of the data store find their index row.
    p.lp = static_cast<int>(p.plk);
    // The seed depends on the options' seed, the group's position and the row, not on how many
    // instruments the earlier groups hold.
    p.seed = Mix(o.seed ^ Mix(groupIndex * 1000003ULL + static_cast<std::uint64_t>(i)));
    // With parentEvery 3 the rows at i = 2, 5 and 8 are children. The parent must be the row
    // directly before, because GenerateDataset copies the series from there.
    if (o.parentEvery > 0 && i > 0 && (i + 1) % o.parentEvery == 0)
      p.parentLp = out.back().lp;  // the row before
    // Staggered starts and a few instruments that stopped quoting early.
    p.firstDay = std::min(periodStart + (i % 4) * 30, endDay);
    // Rows 4, 9, 14 and so on end ten days early, though never before their own first day.
    p.lastDay = (i % 5 == 4) ? std::max(endDay - 10, p.firstDay) : endDay;
    out.push_back(p);
  }
  return out;
}

// Binary mode keeps the line ends as given on every platform, which byte-for-byte equal files
// need.
void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A Windows folder takes precedence over programBinary, and there a file with the program's own
// name comes before the common one. A chosen file that is missing or unreadable throws; only an
// empty path leads to the script.
std::string ProgramBytes(const GeneratorOptions& o, const std::string& name) {
  fs::path file = o.programBinary;
  if (!o.windowsPrograms.empty()) {
    file = o.windowsPrograms / name;
    if (!fs::is_regular_file(file)) file = o.windowsPrograms / kWindowsStandinProgram;
    if (!fs::is_regular_file(file))
      throw std::runtime_error("no Windows stand-in program for " + name + " in " +
                               o.windowsPrograms.string() + " (neither " + name + " nor " +
                               kWindowsStandinProgram + ")");
  }
  if (file.empty()) return "#!/bin/sh\n# stand-in program placeholder\nexit 0\n";
  auto bytes = ReadWholeFile(file);
  if (!bytes) throw std::runtime_error("cannot read the stand-in program " + file.string());
  return *bytes;
}

// A folder with content is cleared only when it holds dataset.ini, which guards against wiping an
// unrelated folder given by mistake. Just the data set's own names are removed, so other files in
// it stay.
void PrepareFolder(const fs::path& dir) {
  if (fs::exists(dir)) {
    if (!fs::is_directory(dir)) throw std::runtime_error(dir.string() + " is not a folder");
    if (!fs::is_empty(dir)) {
      if (!fs::exists(dir / layout::kSettings))
        throw std::runtime_error(dir.string() + " is neither empty nor a stand-in data set");
      for (const char* name :
           {layout::kSettings, layout::kCatalogue, layout::kFileList, layout::kRegistration,
            layout::kProgramsDir, layout::kIndexDir, layout::kDatesDir, layout::kDataDir})
        fs::remove_all(dir / name);
    }
  }
  fs::create_directories(dir);
  for (const char* sub : {layout::kProgramsDir, layout::kIndexDir, layout::kDatesDir, layout::kDataDir})
    fs::create_directories(dir / sub);
}

void WriteProgramFiles(const fs::path& dir, const GeneratorOptions& o) {
  struct Packed {
    std::string listedName;  // FileVer Nazwa
    std::string entryName;
    std::string bytes;
    std::uint32_t mode;
  };
  // Each packed file becomes one row of the file list, so dane.zip yields two rows with the same
  // archive name. listedName and entryName differ where the list uses a backslash and the zip
  // entry a slash.
  struct Archive {
    std::string name;
    bool installer;  // Wersja "1"
    std::vector<Packed> files;
  };
  const std::vector<Archive> archives = {
      {"vantiqo.zip", false, {{"vantiqo.exe", "vantiqo.exe", ProgramBytes(o, "vantiqo.exe"), 0755}}},
      {"UpdGUI.zip", false, {{"UpdGUI.exe", "UpdGUI.exe", ProgramBytes(o, "UpdGUI.exe"), 0755}}},
      {"Licencja.zip",
       false,
       {{"Licencja.txt", "Licencja.txt",
         "Vantiqo licence (stand-in data set).\r\nThis text only stands in for the real licence.\r\n",
         0644}}},
      {"dane.zip",
       false,
       {{"waluty.txt", "waluty.txt", "PLN;EUR;USD;INR;\r\n", 0644},
        {"Szablony\\raport.htm", "Szablony/raport.htm", "<html><body>Raport</body></html>\r\n", 0644}}},
      {"update.zip", true, {{"update.exe", "update.exe", ProgramBytes(o, "update.exe"), 0755}}},
  };
  std::string list;
  for (const Archive& a : archives) {
    ZipWriter zip = ZipWriter::ToFile(dir / layout::kProgramsDir / a.name);
    for (const Packed& f : a.files) zip.Add(f.entryName, f.bytes, f.mode);
    zip.Finish();
    // The digest covers the finished archive on disk, so it has to follow Finish. An installer's
    // rows carry "1" in its place.
    const std::string archiveMd5 = FileMD5Hex(dir / layout::kProgramsDir / a.name);
    for (const Packed& f : a.files)
      list += f.listedName + ";" + MD5Hex(f.bytes) + ";" + a.name + ";" + (a.installer ? "1" : archiveMd5) +
              ";\n";
  }
  WriteText(dir / layout::kFileList, list);
}

}  // namespace

// The defaults of GeneratorOptions are the "tiny" preset; the other two override them, so a
// changed default can also reach fields they leave alone, such as the seed and the end date.
GeneratorOptions PresetOptions(std::string_view preset) {
  GeneratorOptions o;
  o.programBinary = BuiltProgramBinary();
  if (preset == "tiny") return o;
  if (preset == "demo") {
    o.usGroups = 4;
    o.plainGroups = 4;
    o.indiaGroups = 3;
    o.mandatoryGroups = 1;
    o.instrumentsPerGroup = 12;
    o.years = 5;
    o.parentEvery = 5;
    return o;
  }
  if (preset == "large") {
    o.usGroups = 100;
    o.plainGroups = 100;
    o.indiaGroups = 100;
    o.mandatoryGroups = 2;
    o.instrumentsPerGroup = 10;
    o.bigGroupInstruments = 1200;
    o.years = 30;
    o.parentEvery = 10;
    return o;
  }
  throw std::invalid_argument("unknown preset \"" + std::string(preset) + "\" (tiny, demo or large)");
}

fs::path BuiltProgramBinary() {
  const fs::path built(VQ_STANDIN_PROGRAM_PATH);
  return (!built.empty() && fs::exists(built)) ? built : fs::path();
}

GeneratedSummary GenerateDataset(const fs::path& dir, const GeneratorOptions& o) {
  // This comes before PrepareFolder, so a refused date leaves an existing data set untouched.
  if (o.endDate.year < 1990 || !ParseIsoDate(IsoDay(DayNumber(o.endDate))))
    throw std::runtime_error("the end date must be 1990-01-01 or later");
  PrepareFolder(dir);
  DatasetSettings settings;
  settings.codePage = o.codePage;
  WriteText(dir / layout::kSettings, DatasetSettingsText(settings));
  // The names in braces go into the file literally; nothing is filled in here.
  WriteText(dir / layout::kRegistration, "MainCode;{MainCode}\nEMAIL;{Email}\nPUNU;{UserNumber}\n");
  WriteProgramFiles(dir, o);

  GeneratedSummary summary;
  const std::string endIso = IsoDay(DayNumber(o.endDate));
  std::string catalogue = std::string(kCatalogueHeader) + "\n";
  // Declared outside the group loop so that numbering continues across groups.
  long nextPlk = 1001;
  const auto groups = PlanGroups(o);
  for (std::size_t gi = 0; gi < groups.size(); ++gi) {
    const GroupPlan& g = groups[gi];
    const auto instruments = PlanInstruments(o, g, gi, nextPlk);
    catalogue += std::to_string(gi + 1) + ";" + g.name + ";" + endIso + ";18:30:00;" + endIso + ";21:00:00;" +
                 std::to_string(instruments.size()) + ";" + g.category + ";" + g.currency + ";" + g.display +
                 ";;;" + (g.mandatory ? "1" : "0") + ";;0;\n";

    std::string index;
    std::string dates;
    int listDateA = 0;
    std::vector<SeriesSummary> series(instruments.size());
    ZipWriter zip = ZipWriter::ToFile(DataArchiveFile(dir, g.name));
    for (std::size_t k = 0; k < instruments.size(); ++k) {
      const InstrumentPlan& p = instruments[k];
      // The parent is the row before, so its series is already in place at k - 1. For a child of a
      // child that series is itself a copy, and the quotes still reach down the chain.
      const bool child = p.parentLp > 0;
      // A child quotes through its parent and has no archive entry of its own.
      series[k] = child ? series[k - 1] : MakeSeries(p, g.wide, nullptr);
      const SeriesSummary& s = series[k];
      const std::string entry = "dane/" + std::to_string(p.plk) + ".dat";
      if (!child && s.records > 0) {
        const bool wide = g.wide;
        // The plan and the flag are captured by value, so the function does not depend on the
        // loop's variables. Holding the short plan instead of the quotes avoids building every
        // series of a large group up front.
        zip.AddProduced(entry, [p, wide] {
          std::string bytes;
          MakeSeries(p, wide, &bytes);
          return bytes;
        });
        ++summary.dataEntries;
        dates += std::to_string(p.plk) + ".dat;" + IsoDay(s.lastDay) + ";" + IsoDay(s.firstDay) + ";\n";
        // The date list opens with the latest quote day among the group's archive entries, so this
        // keeps the maximum.
        listDateA = std::max(listDateA, s.lastDay);
      }
      // The change in percent, in ten-thousandths: from 100000 to 110000 gives 100000, printed as
      // "10.0000". Without a previous value there is nothing to divide by, and the row gets
      // "-100.0000".
      const std::int64_t change = s.prevValue == 0 ? -1000000
                                                   : (static_cast<std::int64_t>(s.lastValue) - s.prevValue) *
                                                         1000000 / static_cast<std::int64_t>(s.prevValue);
      // The array has 30 elements and 21 are given; the rest are empty strings, so every row still
      // has 30 fields. Fields 9 to 15 follow G1 to G7 of the catalogue, with the parent's number
      // in the last of them.
      const std::string fields[30] = {std::to_string(p.lp),
                                      g.name,
                                      std::to_string(p.plk),
                                      g.category + " " + std::to_string(p.plk),
                                      "T" + std::to_string(p.plk),
                                      child ? std::string() : entry,
                                      s.records ? IsoDay(s.firstDay) : std::string(),
                                      s.records ? IsoDay(s.lastDay) : std::string(),
                                      g.category,
                                      g.currency,
                                      g.display,
                                      "",
                                      "",
                                      "0",
                                      child ? std::to_string(p.parentLp) : std::string(),
                                      Decimal4(s.lastValue),
                                      Decimal4(s.prevValue),
                                      s.prevDay ? IsoDay(s.prevDay) : std::string(),
                                      Decimal4(change),
                                      s.records ? IsoDay(s.lastDay) : std::string(),
                                      g.currency};
      for (const std::string& f : fields) index += f + ";";
      index += "\n";
      ++summary.instruments;
    }
    zip.Finish();
    // A group without archive entries has no quote day, so its list is dated to the end date.
    if (listDateA == 0) listDateA = DayNumber(o.endDate);
    // The second date is the nearest weekday before the first: a Monday leads to the Friday before
    // it.
    int listDateB = listDateA - 1;
    while (!IsWeekday(listDateB)) --listDateB;
    WriteText(IndexFile(dir, g.name), index);
    WriteText(DateListFile(dir, g.name), IsoDay(listDateA) + "\n" + IsoDay(listDateB) + "\n" + dates);
    ++summary.groups;
  }
  // Written after the loop, when the files of each group it lists are in place.
  WriteText(dir / layout::kCatalogue, catalogue);
  return summary;
}

}  // namespace vq::standin
