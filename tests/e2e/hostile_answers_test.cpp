// vantiqo_install_cli against a service that answers what an attacker on the
// network would: file-list rows, catalogue groups and registration lines
// whose names lead out of the installation and data folders, directly or
// through a link planted in them. A marker tree elsewhere on drive C: must
// stay byte for byte as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "archive/archive.h"
#include "common/code_page.h"
#include "crypto/digest.h"
#include "dataset.h"
#include "platform/machine.h"
#include "temp_machine.h"
#include "tiny_standin.h"

namespace vq::test {
namespace {

namespace fs = std::filesystem;

const char* kApp = "SOFTWARE\\Ostrel\\vantiqo";
// Both folder constants end in a backslash because the tests append names straight to them: kData
// plus "waluty.txt" gives C:\ProgramData\vantiqo\waluty.txt.
const char* kData = "C:\\ProgramData\\vantiqo\\";
const char* kInstall = "C:\\Program Files\\Ostrel\\vantiqo\\";
const char* kInstallArgs = "--email jan@example.com --accept-licence --region Europe";

// The status stays -1 when the command could not be started or did not exit normally, so such a
// run can never match an expected 0, 3 or 8.
struct CliResult {
  int status = -1;
  std::string output;
};

// The command goes through a shell. `arguments` is pasted in as it stands, so callers must quote
// any value with blanks or backslashes themselves. Input comes from /dev/null, so a prompt meets
// end of file instead of waiting, and error output is merged into the same text.
CliResult RunCli(SandboxMachine& machine, const std::string& serviceHost, const std::string& arguments) {
  const std::string command = std::string("'") + VQ_INSTALL_CLI + "' --machine '" + machine.Root().string() +
                              "' --service-host " + serviceHost + " " + arguments + " </dev/null 2>&1";
  CliResult r;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return r;
  char buffer[4096];
  // The output is read to its end before pclose. Closing the pipe earlier would cut the text and
  // could end the CLI on a broken pipe.
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, n);
  const int raw = ::pclose(pipe);
  // pclose returns a wait status, not the exit code: on Linux exit code 8 arrives as 2048. Its own
  // failure value, -1, does not count as a normal exit either.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

// Binary mode keeps line ends and archive bytes unchanged. A file that cannot be opened reads as
// an empty string.
std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stream is a temporary, so the file is flushed and closed when the statement ends, and the
// next reader sees the whole text.
void WriteText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// Every file and folder below `dir` with its type, size, time and bytes.
std::map<std::string, std::string> TreeBytes(const fs::path& dir) {
  std::map<std::string, std::string> out;
  // With an error code instead of exceptions, a folder that does not exist gives an empty map, and
  // the walk stops at the first error.
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    // lstat describes a link itself, not its target, so replacing a file by a link to equal bytes
    // still changes the recorded state.
    struct stat st {};
    if (lstat(it->path().c_str(), &st) != 0) continue;
    // The time is kept to the nanosecond so that rewriting a file with the same bytes shows as
    // well.
    std::string state = std::to_string(st.st_mode) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
                        std::to_string(st.st_mtim.tv_nsec);
    if (S_ISREG(st.st_mode)) state += ":" + ReadText(it->path());
    out[it->path().lexically_relative(dir).string()] = state;
  }
  return out;
}

// Files named as the run names its own, in C:\victim and C:\windows.
void PlantMarkers(SandboxMachine& machine) {
  const fs::path c = machine.Root() / "drive_c";
  // Each marker holds its own path, for example "marker victim/keep.txt", so one marker copied
  // over another is noticed too.
  for (const char* name : {"victim/keep.txt", "victim/vantiqo.exe", "victim/UpdGUI.exe",
                           "victim/Licencja.txt", "victim/data.db", "victim/sub/deep.txt", "windows/win.ini"})
    WriteText(c / name, std::string("marker ") + name + "\n");
}

// Comparing two of these maps finds added and removed entries as well as changed ones. The folder
// prefix keeps equal names in the two folders apart.
std::map<std::string, std::string> Markers(SandboxMachine& machine) {
  const fs::path c = machine.Root() / "drive_c";
  std::map<std::string, std::string> all;
  for (const char* folder : {"victim", "windows"})
    for (auto& [name, state] : TreeBytes(c / folder)) all[std::string(folder) + "/" + name] = state;
  return all;
}

// The data set's file list with the row of `file` replaced by `row`.
void ReplaceFileRow(const fs::path& dataDir, const std::string& file,
                    const std::function<std::string(const std::vector<std::string>&)>& row) {
  std::istringstream in(ReadText(dataDir / standin::layout::kFileList));
  std::string out, line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    // Splitting this way yields no empty cell after a final semicolon: "a;b;c;d;" gives four
    // fields. The callbacks therefore write the closing semicolon themselves.
    for (std::string cell; std::getline(cells, cell, ';');) fields.push_back(cell);
    // Only a row whose first field equals `file` exactly is replaced. If none does, the rows keep
    // their text and the test would run on an unaltered list.
    out += (!fields.empty() && fields[0] == file ? row(fields) : line) + "\n";
  }
  WriteText(dataDir / standin::layout::kFileList, out);
}

// A catalogue group named `name` served with Waluty's index, dates and data.
void AddGroup(const fs::path& dataDir, const std::string& name, bool mandatory) {
  // The thirteenth field is the mandatory flag. With 1 the group is processed even under --groups
  // none, which the mandatory case relies on.
  const std::string row = "8;" + name + ";2019-12-31;18:30:00;2019-12-31;21:00:00;3;Waluty;PLN;Hostile;;;" +
                          (mandatory ? "1" : "0") + ";;0;\n";
  WriteText(dataDir / standin::layout::kCatalogue, ReadText(dataDir / standin::layout::kCatalogue) + row);
  // The index, dates and data files must share this stem. The raw name would not do as a host file
  // name when it holds a path such as ..\..\..\victim.
  const std::string stem = standin::FileStem(name);
  std::string index = ReadText(dataDir / "index" / "Waluty.txt");
  // The eight characters of ";Waluty;" are replaced, and the search resumes behind the inserted
  // text, which is the name plus two semicolons. For "PZU S.A." that is ten characters on.
  for (std::size_t at = 0; (at = index.find(";Waluty;", at)) != std::string::npos; at += name.size() + 2)
    index.replace(at, 8, ";" + name + ";");
  WriteText(dataDir / "index" / (stem + ".txt"), index);
  // copy_file throws if its target exists, so a name can be added only once to a data set.
  fs::copy_file(dataDir / "dates" / "Waluty.txt", dataDir / "dates" / (stem + ".txt"));
  fs::copy_file(dataDir / "data" / "Waluty.zip", dataDir / "data" / (stem + ".zip"));
}

// The log is stored in code page 1250, while the expected lines here are UTF-8: the ę in "grupę"
// is one byte in the log and two in the test. Without the conversion such lines would not be
// found.
std::string RunLog(SandboxMachine& machine) {
  std::string text;
  for (const FolderEntry& e : machine.ListFolder(std::string(kData) + "Log"))
    text += ReadText(machine.HostPath(std::string(kData) + "Log\\" + e.name));
  return FromAnsi(text, 1250);
}

// A null `serve` leaves the data set as generated, and a null `plant` means no links. `groups`
// ends up inside single quotes in the shell command, so it must not contain one.
struct HostileCase {
  const char* name;
  std::function<void(const fs::path& dataDir)> serve;  // edits the data set
  std::function<void(SandboxMachine& machine)> plant;  // plants links before the run
  const char* groups;                                  // --groups
  int status;                                          // the CLI's exit status
  std::vector<std::string> outputLines;                // lines the CLI prints
  const char* runLogLine;                              // a line of the downloader's run log, or null
};

// Each case gets its own service and machine, so an edited list, a planted link or a half-failed
// installation cannot carry over into the next case.
class HostileAnswers : public ::testing::Test {
 protected:
  void RunCase(const HostileCase& c) {
    SCOPED_TRACE(c.name);
    Settings settings = Settings::Defaults();
    const auto service = StartTinyStandin(settings);
    if (c.serve) c.serve(service->dataDir());
    TempMachine machine;
    PlantMarkers(machine.get());
    if (c.plant) c.plant(machine.get());
    // The snapshot comes after all planting and before the run, so any difference found later was
    // made by the CLI or by what it started.
    const auto before = Markers(machine.get());

    // Single quotes keep the backslashes of a name like ..\..\..\victim literal. --verbose puts
    // the "log: " lines the cases look for into the output.
    const CliResult r = RunCli(machine.get(), service->ServiceHost(),
                               std::string(kInstallArgs) + " --verbose --groups '" + c.groups + "'");

    // These are EXPECT checks, so a changed marker does not hide a wrong status or an absent
    // message in the same case.
    EXPECT_EQ(Markers(machine.get()), before) << r.output;
    EXPECT_EQ(r.status, c.status) << r.output;
    for (const std::string& line : c.outputLines)
      EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
    if (c.status == 8) {
      EXPECT_NE(r.output.find("outcome: installed, but some files or groups failed (exit 8)"),
                std::string::npos)
          << r.output;
    }
    // What the hostile answers did not touch is installed as usual.
    EXPECT_TRUE(machine->FileExists(std::string(kInstall) + "vantiqo.exe"));
    if (c.runLogLine != nullptr) {
      EXPECT_NE(RunLog(machine.get()).find(c.runLogLine), std::string::npos) << c.runLogLine;
    }
  }
};

const std::string kLicencja = "Licencja.txt";

TEST_F(HostileAnswers, NamesLeadingOutOfTheirFoldersAreNeverPaths) {
  // As the cases show, a file-list row holds the installed name, the file's MD5, the archive's
  // name and the archive's digest. Each row case spoils one field and keeps the other three, so
  // the failure can be traced to that field.
  const HostileCase cases[] = {
      {"an archive name climbing to win.ini",
       [](const fs::path& d) {
         ReplaceFileRow(d, kLicencja, [](const std::vector<std::string>& f) {
           return f[0] + ";" + f[1] + ";..\\..\\..\\windows\\win.ini;" + f[3] + ";";
         });
       },
       nullptr,
       "none",
       8,
       {"log: Pomijam wiersz listy plików o niedozwolonej nazwie : Licencja.txt;",
        "failed program file: Licencja.txt"},
       nullptr},
      {"an archive digest that is a path",
       [](const fs::path& d) {
         // Kept archives are named by their digest in the Pobrane folder. From there the three
         // steps up reach exactly C:\, and again win.ini would be hit.
         ReplaceFileRow(d, kLicencja, [](const std::vector<std::string>& f) {
           return f[0] + ";" + f[1] + ";" + f[2] + ";..\\..\\..\\windows\\win.ini;";
         });
       },
       nullptr,
       "none",
       8,
       {"log: Pomijam wiersz listy plików o niedozwolonej nazwie : Licencja.txt;",
        "failed program file: Licencja.txt"},
       nullptr},
      {"an installed file name climbing into C:\\victim",
       [](const fs::path& d) {
         // The row is found by its honest name and then renamed, so the expected messages carry
         // the new name.
         ReplaceFileRow(d, kLicencja, [](const std::vector<std::string>& f) {
           return "..\\..\\..\\victim\\Licencja.txt;" + f[1] + ";" + f[2] + ";" + f[3] + ";";
         });
       },
       nullptr,
       "none",
       8,
       {"log: Pomijam wiersz listy plików o niedozwolonej nazwie : ..\\..\\..\\victim\\Licencja.txt;",
        "failed program file: ..\\..\\..\\victim\\Licencja.txt"},
       nullptr},
      {"a chosen group named C:\\victim from the data folder",
       [](const fs::path& d) { AddGroup(d, "..\\..\\..\\victim", false); },
       nullptr,
       "..\\..\\..\\victim",
       8,
       {"failed group: ..\\..\\..\\victim", "..\\..\\..\\victim: Finished (failed)"},
       "Pomijam grupę o niedozwolonej nazwie : ..\\..\\..\\victim"},
      {"a mandatory group named C:\\victim, never ticked",
       [](const fs::path& d) { AddGroup(d, "..\\..\\..\\victim", true); },
       nullptr,
       "none",
       8,
       {"failed group: ..\\..\\..\\victim"},
       "Pomijam grupę o niedozwolonej nazwie : ..\\..\\..\\victim"},
      {"a file unlike its published digest",
       [](const fs::path& d) {
         // This digest is well formed but belongs to another content. The row passes the name
         // check, and the failure must come from comparing the unpacked file.
         ReplaceFileRow(d, kLicencja, [](const std::vector<std::string>& f) {
           return f[0] + ";0123456789ABCDEF0123456789ABCDEF;" + f[2] + ";" + f[3] + ";";
         });
       },
       nullptr,
       "none",
       8,
       {"log: Plik Licencja.txt nie zgadza się z MD5 z listy plików po rozpakowaniu",
        "failed program file: Licencja.txt"},
       nullptr},
  };
  for (const HostileCase& c : cases) RunCase(c);
}

// A link planted in the data folder, reached by the plain names the service sends.
void PlantLink(SandboxMachine& machine, const std::string& inData, const std::string& target) {
  const fs::path link = machine.Root() / "drive_c/ProgramData/vantiqo" / inData;
  // On a fresh machine the parent folders do not exist yet. The link's own name must still be
  // free, or create_symlink throws.
  fs::create_directories(link.parent_path());
  fs::create_symlink(machine.Root() / "drive_c" / target, link);
}

TEST_F(HostileAnswers, PlainNamesReachingAPlantedLinkWriteNothingThroughIt) {
  // Here the names themselves pass the name check, and only the place they resolve to gives them
  // away. Hence the expected messages speak of the path, not of a forbidden name.
  const HostileCase cases[] = {
      {"the archive's working copy linked to win.ini",
       nullptr,
       [](SandboxMachine& m) { PlantLink(m, "Licencja.zip", "windows/win.ini"); },
       "none",
       8,
       {"log: Pomijam plik, którego ścieżka prowadzi poza jego katalog : Licencja.txt",
        "failed program file: Licencja.txt"},
       nullptr},
      {"the kept archive linked to a file in C:\\victim",
       [](const fs::path& d) {
         // A fixed digest makes the kept archive's name known beforehand, so the link can be
         // planted under it.
         ReplaceFileRow(d, kLicencja, [](const std::vector<std::string>& f) {
           return f[0] + ";" + f[1] + ";" + f[2] + ";0123456789ABCDEF0123456789ABCDEF;";
         });
       },
       [](SandboxMachine& m) { PlantLink(m, "Pobrane/0123456789ABCDEF0123456789ABCDEF", "victim/keep.txt"); },
       "none",
       8,
       {"log: Pomijam plik, którego ścieżka prowadzi poza jego katalog : Licencja.txt",
        "failed program file: Licencja.txt"},
       nullptr},
      {"an installed file's folder linked to C:\\victim\\sub",
       nullptr,
       [](SandboxMachine& m) { PlantLink(m, "Szablony", "victim/sub"); },
       "none",
       8,
       {"log: Pomijam plik, którego ścieżka prowadzi poza jego katalog : Szablony\\raport.htm",
        "failed program file: Szablony\\raport.htm"},
       nullptr},
      {"a chosen group's folder linked to C:\\victim",
       nullptr,
       [](SandboxMachine& m) { PlantLink(m, "Data/Akcje", "victim"); },
       "Akcje",
       8,
       {"failed group: Akcje"},
       "Pomijam grupę, której katalog prowadzi poza katalog Data : Akcje"},
      {"the mandatory group's folder linked to C:\\victim",
       nullptr,
       [](SandboxMachine& m) { PlantLink(m, "Data/Waluty", "victim"); },
       "none",
       8,
       {"failed group: Waluty"},
       "Pomijam grupę, której katalog prowadzi poza katalog Data : Waluty"},
      {"the Data folder linked to C:\\victim",
       nullptr,
       [](SandboxMachine& m) { PlantLink(m, "Data", "victim"); },
       "Akcje",
       8,
       {"failed group: Akcje", "failed group: Waluty"},
       "Pomijam grupę, której katalog prowadzi poza katalog Data : Akcje"},
  };
  // The links lie outside the two marker folders, so the snapshots record only their targets.
  for (const HostileCase& c : cases) RunCase(c);
}

// A group's folder drops the trailing dots and blanks of its name, as Windows
// would, so both machines keep it in the same folder.
TEST_F(HostileAnswers, AGroupNameEndingInADotLivesInTheFolderWithoutIt) {
  Settings settings = Settings::Defaults();
  const auto service = StartTinyStandin(settings);
  AddGroup(service->dataDir(), "PZU S.A.", false);
  TempMachine machine;
  const CliResult r =
      RunCli(machine.get(), service->ServiceHost(), std::string(kInstallArgs) + " --groups 'PZU S.A.'");
  // Without a completed installation the folder checks below would mean nothing, so the test stops
  // here.
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("PZU S.A.: Finished (ok)"), std::string::npos) << r.output;
  const fs::path data = machine->Root() / "drive_c/ProgramData/vantiqo/Data";
  EXPECT_TRUE(fs::is_regular_file(data / "PZU S.A" / "data.db"));
  // The host file system keeps a trailing dot, so a folder under the raw name could exist beside
  // the trimmed one and must be ruled out.
  EXPECT_FALSE(fs::exists(data / "PZU S.A."));
}

// Entries Windows would write as another name or not at all are refused on
// both machines, and a refused entry never ends the walk: not on the first
// installation, and not when the second restores the archive from the
// download folder.
TEST_F(HostileAnswers, ArchiveEntriesWindowsCannotWriteAreRefusedAndTheWalkGoesOn) {
  Settings settings = Settings::Defaults();
  const auto service = StartTinyStandin(settings);
  const fs::path dane = service->dataDir() / "programs" / "dane.zip";
  const std::string honest = ReadText(dane);
  std::vector<ArchiveEntry> entries;
  // value_or returns the list by value, so it lives for the whole loop. The honest entries are
  // copied first, and the refused ones follow them.
  for (const std::string& name : ListArchiveEntries(honest).value_or(std::vector<std::string>{}))
    entries.push_back({name, ReadArchiveEntry(honest, name).value_or("")});
  // In turn: a forbidden character, a device name, a device name with an extension, a trailing dot
  // on the file, and a trailing dot on a folder.
  for (const char* name : {"x<y.txt", "CON", "AUX.txt", "a.txt.", "Szablony./b.htm"})
    entries.push_back({name, "hostile"});
  const auto hostile = BuildArchive(entries);
  ASSERT_TRUE(hostile);
  WriteText(dane, *hostile);
  // Two files in the list come from this archive, so both rows need the rebuilt archive's digest.
  // With the old one it would be rejected as a whole, and its entries would never be walked.
  ReplaceFileRow(service->dataDir(), "waluty.txt", [&](const std::vector<std::string>& f) {
    return f[0] + ";" + f[1] + ";" + f[2] + ";" + MD5Hex(*hostile) + ";";
  });
  ReplaceFileRow(service->dataDir(), "Szablony\\raport.htm", [&](const std::vector<std::string>& f) {
    return f[0] + ";" + f[1] + ";" + f[2] + ";" + MD5Hex(*hostile) + ";";
  });
  TempMachine machine;
  // Both passes use the same machine, and the second depends on what the first left there.
  for (const char* pass : {"first installation", "second installation, from the download folder"}) {
    SCOPED_TRACE(pass);
    if (std::string(pass).rfind("second", 0) == 0) {
      ASSERT_TRUE(machine->FileExists(std::string(kData) + "Pobrane\\" + MD5Hex(*hostile)));
      // Removing one file of the altered archive and one of a later archive gives the second run
      // something to restore, so their presence afterwards proves its work.
      machine->RemoveFile(std::string(kData) + "waluty.txt");
      machine->RemoveFile(std::string(kInstall) + "update.exe");
    }
    const CliResult r =
        RunCli(machine.get(), service->ServiceHost(), std::string(kInstallArgs) + " --verbose");
    EXPECT_EQ(r.status, 0) << r.output;
    for (const char* name : {"x<y.txt", "CON", "AUX.txt", "a.txt.", "Szablony./b.htm"}) {
      EXPECT_NE(r.output.find(std::string("log: Pominąłem pozycję archiwum spoza katalogu : ") + name),
                std::string::npos)
          << name << "\n"
          << r.output;
    }
    for (const char* file : {"waluty.txt", "Szablony\\raport.htm"})
      EXPECT_TRUE(machine->FileExists(std::string(kData) + file)) << file;
    // The archive after it in the file list.
    EXPECT_TRUE(machine->FileExists(std::string(kInstall) + "update.exe"));
    // "a.txt" is on this list because Windows would turn "a.txt." into it.
    for (const char* file : {"x<y.txt", "CON", "AUX.txt", "a.txt.", "a.txt"})
      EXPECT_FALSE(machine->FileExists(std::string(kData) + file)) << file;
  }
}

// The registration answer may not move the installation folder: removal and
// the updater service trust "Katalog".
TEST_F(HostileAnswers, ARegistrationAnswerDoesNotSetTheInstallationsOwnValues) {
  Settings settings = Settings::Defaults();
  const auto service = StartTinyStandin(settings);
  const fs::path registration = service->dataDir() / standin::layout::kRegistration;
  // "Katalog" is sent in two spellings because registry value names ignore case on Windows. "Nowa"
  // is an ordinary value that must get through.
  WriteText(registration, ReadText(registration) +
                              "Katalog;C:\\victim\\\nWersja;1\nPE;1\nkatalog;C:\\victim\\\nNowa;tak\n");
  // With this fault the run is expected to end early with status 3, so a "Katalog" or "Wersja"
  // found afterwards would have come from the answer.
  service->SetFaults("register no-cookie 1\n");
  TempMachine machine;
  PlantMarkers(machine.get());
  const auto before = Markers(machine.get());

  const CliResult r = RunCli(machine.get(), service->ServiceHost(), std::string(kInstallArgs) + " --verbose");
  EXPECT_EQ(r.status, 3) << r.output;
  for (const char* name : {"Katalog", "Wersja", "PE", "katalog"}) {
    EXPECT_NE(r.output.find(std::string("log: Pomijam wartość rejestru należącą do instalacji : ") + name),
              std::string::npos)
        << name << "\n"
        << r.output;
  }
  EXPECT_FALSE(machine->ReadString(RegRoot::LocalMachine, kApp, "Katalog").has_value());
  EXPECT_FALSE(machine->ReadString(RegRoot::LocalMachine, kApp, "Wersja").has_value());
  // The service's own values are written as sent.
  EXPECT_EQ(machine->ReadString(RegRoot::LocalMachine, kApp, "Nowa").value_or(""), "tak");
  EXPECT_EQ(machine->ReadString(RegRoot::LocalMachine, kApp, "EMAIL").value_or(""), "jan@example.com");

  // Removal and the service run both follow on the same machine, since an accepted "Katalog" would
  // show its effect there, as changed markers or as a program launched from the victim folder.
  EXPECT_EQ(RunCli(machine.get(), service->ServiceHost(), "--uninstall --yes").status, 0);
  RunCli(machine.get(), service->ServiceHost(), "--service");
  EXPECT_EQ(Markers(machine.get()), before);
  EXPECT_EQ(ReadText(machine->LaunchLogPath()).find("victim"), std::string::npos);
}

}  // namespace
}  // namespace vq::test
