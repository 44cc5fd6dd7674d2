// One contract, every machine: the sandbox on Linux and the Windows machine
// under Wine must answer the core's calls the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/case_fold.h"
#include "eventually.h"

#ifdef _WIN32
#include "win32_subject.h"
#else
#include "sandbox_subject.h"
#endif

namespace vq::test {
namespace {

// Links planted where an installation writes: the installation folder's and
// the data folder's own entries and the files a run writes.
struct PlantedLink {
  // Goes into the failure trace, together with the operation tried.
  const char* name;
  const char* at;  // the link, below the case's folder
  // Says whether the link leads to a folder, to a file or to a file that doesn't exist, all
  // outside the case's folder.
  LinkTo to;
  const char* path;  // what the operation is given, below the case's folder
};

// Where the two paths are equal, the operation is given the link itself; where they differ, as
// with "Szablony" and "Szablony\raport.htm", the link is a folder on the way. The first entry must
// stay a link to a folder, since the listing test takes it by index.
const PlantedLink kPlantedLinks[] = {
    {"a folder of the installation", "Szablony", LinkTo::OutsideFolder, "Szablony"},
    {"a file in a linked folder", "Szablony", LinkTo::OutsideFolder, "Szablony\\raport.htm"},
    {"a new file in a linked group folder", "Data\\Akcje", LinkTo::OutsideFolder, "Data\\Akcje\\data.db"},
    {"a program file", "vantiqo.exe", LinkTo::OutsideFile, "vantiqo.exe"},
    {"a file of the data folder", "Data\\waluty.txt", LinkTo::OutsideFile, "Data\\waluty.txt"},
    {"a download's working copy, dangling", "Licencja.zip", LinkTo::MissingOutsideFile, "Licencja.zip"},
};

struct LinkCase {
  std::string folder;  // with its trailing "\"
  std::string path;
  // True when the path ends at the link itself, false when it only passes through it. The delete
  // test expects different results for the two.
  bool linkIsLast;
};

// The fixture runs each test against one kind of machine, which the subject provides along with
// what the Machine interface can't do itself, such as planting links or writing raw bytes. The
// members are initialised in the order they are declared, so subject_ has to stay first: the other
// three are taken from it.
template <typename Subject>
class MachineContract : public ::testing::Test {
 protected:
  Subject subject_;
  Machine& m = subject_.machine();
  // Ends with a backslash, so tests append names directly.
  const std::string dir = subject_.Scratch();
  const std::string key = subject_.RegistryBase();

  // Sorted because the contract promises no listing order. The comparison is by bytes, which puts
  // capitals first: "Sub" comes before "hidden.txt".
  std::vector<std::string> Names(const std::vector<FolderEntry>& entries) {
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return names;
  }

  // A folder of its own for one link case, with the link planted in it.
  LinkCase PlantCase(const PlantedLink& link, const std::string& name) {
    LinkCase c{dir + name + "\\", {}, std::string(link.at) == link.path};
    // The checks here are EXPECT, not ASSERT, because a fatal gtest assertion can only stand in a
    // function that returns void.
    EXPECT_TRUE(m.CreateFolder(c.folder));
    const std::string at = link.at;
    // Makes the one folder above a nested link: for "Data\Akcje" it creates "Data" and leaves
    // "Akcje" to be the link. A link two folders deep would need more, since CreateFolder makes a
    // single level.
    if (const auto cut = at.find('\\'); cut != std::string::npos) {
      EXPECT_TRUE(m.CreateFolder(c.folder + at.substr(0, cut)));
    }
    EXPECT_TRUE(subject_.PlantLink(c.folder + at, link.to, name)) << at;
    c.path = c.folder + link.path;
    return c;
  }
};

#ifdef _WIN32
using Machines = ::testing::Types<Win32Subject>;
#else
using Machines = ::testing::Types<SandboxSubject>;
#endif
TYPED_TEST_SUITE(MachineContract, Machines);

// ---- registry ----

TYPED_TEST(MachineContract, RegistryValuesRoundTripByKind) {
  // The base class depends on the type parameter, so its members are reached only through this->;
  // the local reference keeps the calls short.
  Machine& m = this->m;
  const std::string k = this->key + "\\Values";
  const std::string polish = "Zażółć gęślą jaźń";
  ASSERT_TRUE(m.WriteString(RegRoot::CurrentUser, k, "Text", polish));
  ASSERT_TRUE(m.WriteString(RegRoot::CurrentUser, k, "", "default"));
  ASSERT_TRUE(m.WriteInteger(RegRoot::CurrentUser, k, "Small", 7));
  // 0x100000002 needs more than 32 bits. A machine that cut it to 32 would read back 2.
  ASSERT_TRUE(m.WriteInteger(RegRoot::CurrentUser, k, "Large", 0x100000002LL));
  ASSERT_TRUE(m.WriteString(RegRoot::CurrentUser, k, "Text", polish + "!"));  // rewritten: keeps its place

  // Value names are found whatever their case, while the empty name is the key's default value.
  EXPECT_EQ(m.ReadString(RegRoot::CurrentUser, k, "TEXT"), polish + "!");
  EXPECT_EQ(m.ReadString(RegRoot::CurrentUser, k, ""), "default");
  EXPECT_EQ(m.ReadInteger(RegRoot::CurrentUser, k, "small"), 7);
  EXPECT_EQ(m.ReadInteger(RegRoot::CurrentUser, k, "Large"), 0x100000002LL);
  EXPECT_FALSE(m.ReadInteger(RegRoot::CurrentUser, k, "Text").has_value());  // wrong kind
  EXPECT_FALSE(m.ReadString(RegRoot::CurrentUser, k, "Small").has_value());
  EXPECT_FALSE(m.ReadValue(RegRoot::CurrentUser, k, "Missing").has_value());
  const auto value = m.ReadValue(RegRoot::CurrentUser, k, "Small");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->kind, RegKind::Integer);
  // The value comes back under the name it was written with; the lookups in other cases don't
  // change that.
  EXPECT_EQ(value->name, "Small");

  std::vector<std::string> names;
  for (const auto& v : m.Values(RegRoot::CurrentUser, k)) names.push_back(v.name);
  // A subject that can't keep the order of values says why in this text, and the text is shown if
  // the weaker check fails. An empty text asks for the exact order.
  if (const std::string lack = this->subject_.LacksValueOrder(); lack.empty()) {
    // This is the order of first writing. "Text" was written again last and must still lead.
    EXPECT_EQ(names, (std::vector<std::string>{"Text", "", "Small", "Large"}));
  } else {
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"", "Large", "Small", "Text"})) << lack;
  }

  EXPECT_TRUE(m.DeleteValue(RegRoot::CurrentUser, k, "small"));
  EXPECT_FALSE(m.ReadValue(RegRoot::CurrentUser, k, "Small").has_value());
}

TYPED_TEST(MachineContract, RegistryKeysEnumerateAndDeleteAsTrees) {
  Machine& m = this->m;
  const std::string tree = this->key + "\\Tree";
  // CreateKey makes missing parents, unlike CreateFolder: "alpha\deep\deeper" needs one call for
  // three levels.
  for (const char* sub : {"Gamma", "alpha\\deep\\deeper", "Beta"})
    ASSERT_TRUE(m.CreateKey(RegRoot::CurrentUser, tree + "\\" + sub));
  ASSERT_TRUE(m.WriteString(RegRoot::CurrentUser, tree + "\\alpha\\deep", "v", "x"));
  // Subkeys come sorted without regard to case, not in order of creation. A comparison by bytes
  // would put "alpha" last.
  EXPECT_EQ(m.SubKeys(RegRoot::CurrentUser, tree), (std::vector<std::string>{"alpha", "Beta", "Gamma"}));
  // A backslash at either end of the path is ignored, as is case.
  EXPECT_TRUE(m.KeyExists(RegRoot::CurrentUser, "\\" + tree + "\\ALPHA\\Deep\\"));

  EXPECT_TRUE(m.DeleteKey(RegRoot::CurrentUser, tree + "\\alpha"));
  EXPECT_FALSE(m.KeyExists(RegRoot::CurrentUser, tree + "\\alpha\\deep"));
  // The key went with everything below it, so a second delete finds nothing and has to say so.
  EXPECT_FALSE(m.DeleteKey(RegRoot::CurrentUser, tree + "\\alpha"));
  EXPECT_EQ(m.SubKeys(RegRoot::CurrentUser, tree), (std::vector<std::string>{"Beta", "Gamma"}));
  EXPECT_TRUE(m.SubKeys(RegRoot::CurrentUser, this->key + "\\Missing").empty());
}

TYPED_TEST(MachineContract, ClassesRootIsTheMachinesSoftwareClasses) {
  Machine& m = this->m;
  if (!m.IsAdmin()) GTEST_SKIP() << "writes under HKEY_CLASSES_ROOT need administrator rights";
  // The last part of the test's own registry key names the class, which ties it to this test's key
  // and apart from real classes.
  const std::string cls = "VantiqoContract." + this->key.substr(this->key.rfind('\\') + 1);
  ASSERT_TRUE(m.WriteString(RegRoot::ClassesRoot, cls + "\\shell\\open\\command", "", "\"x.exe\" \"%1\""));
  // Written through one root and read through the other, so the two must be views of the same
  // keys. The deletion below is checked the same way.
  EXPECT_EQ(m.ReadString(RegRoot::LocalMachine, "SOFTWARE\\Classes\\" + cls + "\\shell\\open\\command", ""),
            "\"x.exe\" \"%1\"");
  EXPECT_TRUE(m.DeleteKey(RegRoot::ClassesRoot, cls));
  EXPECT_FALSE(m.KeyExists(RegRoot::LocalMachine, "SOFTWARE\\Classes\\" + cls));
}

// ---- files ----

TYPED_TEST(MachineContract, FoldersAreMadeOneLevelAtATime) {
  Machine& m = this->m;
  EXPECT_TRUE(m.CreateFolder(this->dir + "One"));
  EXPECT_FALSE(m.CreateFolder(this->dir + "one"));         // exists
  EXPECT_FALSE(m.CreateFolder(this->dir + "Two\\Three"));  // parent missing
  EXPECT_TRUE(m.FolderExists(this->dir + "ONE"));
  // Each of the two existence checks answers for its own kind only: a folder is no file here, and
  // further down a file is no folder.
  EXPECT_FALSE(m.FileExists(this->dir + "One"));
  this->subject_.WriteBytes(this->dir + "One\\Notes.txt", "x");
  EXPECT_FALSE(m.RemoveFolder(this->dir + "One"));  // not empty
  EXPECT_TRUE(m.FileExists(this->dir + "one\\NOTES.TXT"));
  EXPECT_FALSE(m.FolderExists(this->dir + "One\\Notes.txt"));
  EXPECT_FALSE(m.GetAttributes(this->dir + "Missing").has_value());
  EXPECT_NE(*m.GetAttributes(this->dir + "One") & kAttrDirectory, 0u);
}

TYPED_TEST(MachineContract, CopiesRespectExistingAndReadOnlyTargets) {
  Machine& m = this->m;
  const std::string from = this->dir + "żółw.txt";
  const std::string to = this->dir + "copy.txt";
  this->subject_.WriteBytes(from, "zażółć");
  ASSERT_TRUE(m.FileExists(from));
  // With true the copy refuses a target that exists, so the same call succeeds once and then
  // fails. With false it overwrites.
  EXPECT_TRUE(m.CopyFileTo(from, to, true));
  EXPECT_FALSE(m.CopyFileTo(from, to, true));
  EXPECT_TRUE(m.CopyFileTo(from, to, false));
  const auto bytes = this->subject_.ReadBytes(to);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "zażółć");

  // Read-only protects the target from overwriting and from removal alike, until the attribute is
  // taken off again below.
  ASSERT_TRUE(m.SetAttributes(to, kAttrReadOnly));
  EXPECT_NE(*m.GetAttributes(to) & kAttrReadOnly, 0u);
  EXPECT_FALSE(m.CopyFileTo(from, to, false));
  EXPECT_FALSE(m.RemoveFile(to));
  ASSERT_TRUE(m.SetAttributes(to, kAttrNormal));
  EXPECT_TRUE(m.RemoveFile(to));
  EXPECT_FALSE(m.RemoveFile(to));
  EXPECT_FALSE(m.CopyFileTo(this->dir + "missing.txt", to, false));
}

TYPED_TEST(MachineContract, ListingShowsHiddenEntriesAndTreesGoWhole) {
  Machine& m = this->m;
  const std::string root = this->dir + "Tree\\";
  ASSERT_TRUE(m.CreateFolder(root));
  ASSERT_TRUE(m.CreateFolder(root + "Sub"));
  this->subject_.WriteBytes(root + "Sub\\deep.txt", "x");
  this->subject_.WriteBytes(root + "hidden.txt", "x");
  this->subject_.WriteBytes(root + "locked.txt", "x");
  // Both attributes are set to show that neither hides an entry from the listing nor stops the
  // deletion of the tree. RemoveFile, by contrast, refuses a read-only file.
  ASSERT_TRUE(m.SetAttributes(root + "hidden.txt", kAttrHidden));
  ASSERT_TRUE(m.SetAttributes(root + "locked.txt", kAttrReadOnly | kAttrSystem));

  const auto entries = m.ListFolder(root);
  EXPECT_EQ(this->Names(entries), (std::vector<std::string>{"Sub", "hidden.txt", "locked.txt"}));
  for (const auto& e : entries) EXPECT_EQ(e.IsFolder(), e.name == "Sub") << e.name;
  EXPECT_TRUE(m.ListFolder(this->dir + "Missing").empty());

  EXPECT_TRUE(m.DeleteTree(root));
  EXPECT_FALSE(m.FolderExists(root));
}

TYPED_TEST(MachineContract, CurrentDirectoryResolvesRelativePaths) {
  Machine& m = this->m;
  ASSERT_TRUE(m.ChangeDirectory(this->dir));
  // Compared with the trailing backslash of dir included, so CurrentDirectory has to return one
  // too.
  EXPECT_TRUE(EqualsNoCase(m.CurrentDirectory(), this->dir));
  this->subject_.WriteBytes(this->dir + "here.txt", "x");
  EXPECT_TRUE(m.FileExists("here.txt"));
  EXPECT_FALSE(m.ChangeDirectory(this->dir + "Missing"));
}

// ---- links ----
// On every machine nothing outside is written, replaced or deleted through a
// planted link.

using LinkOperation = std::function<bool(Machine&, const std::string& path, const std::string& source)>;

TYPED_TEST(MachineContract, NothingIsWrittenThroughALinkOut) {
  // Each operation returns true when it claims success. One that has no use for the source ignores
  // it, so that all fit the same signature.
  const std::pair<const char*, LinkOperation> writes[] = {
      {"a library writes to the host path",
       [](Machine& m, const std::string& p, const std::string&) {
         // HostPath may refuse the path by throwing MachineError, which counts as a refused write.
         // The flush brings a failure to write out before the result is taken.
         try {
           std::ofstream out(m.HostPath(p), std::ios::binary);
           out << "written";
           return static_cast<bool>(out.flush());
         } catch (const MachineError&) {
           return false;
         }
       }},
      {"copy onto",
       [](Machine& m, const std::string& p, const std::string& src) { return m.CopyFileTo(src, p, false); }},
      {"create a folder",
       [](Machine& m, const std::string& p, const std::string&) { return m.CreateFolder(p); }},
      {"set attributes", [](Machine& m, const std::string& p,
                            const std::string&) { return m.SetAttributes(p, kAttrReadOnly); }},
      {"save a shell link", [](Machine& m, const std::string& p,
                               const std::string& src) { return m.CreateShellLink(p, src, "C:\\"); }},
  };
  const std::string source = this->dir + "source.txt";
  this->subject_.WriteBytes(source, "inside");
  int n = 0;
  for (const auto& link : kPlantedLinks) {
    for (const auto& [what, write] : writes) {
      SCOPED_TRACE(std::string(link.name) + ": " + what);
      // The running number gives each pair of link and operation a folder of its own, "w0", "w1"
      // and so on, so no case sees what another left behind.
      const LinkCase c = this->PlantCase(link, "w" + std::to_string(n++));
      // Taken after planting, so that a difference can come only from the operation.
      const auto before = this->subject_.OutsideState();
      // A refusal is expected even where the link is the last part of the path: replacing the link
      // with a real file or folder isn't accepted either.
      EXPECT_FALSE(write(this->m, c.path, source));
      EXPECT_EQ(this->subject_.OutsideState(), before);
    }
  }
}

TYPED_TEST(MachineContract, DeletesNeverReachWhatALinkLeadsTo) {
  // Subjects may differ here: one removes a link as an entry of its own, another refuses to touch
  // it. What the link leads to must stay unchanged in both cases.
  const bool itself = this->subject_.RemovesLinksThemselves();
  const std::pair<const char*, LinkOperation> deletes[] = {
      {"remove a file", [](Machine& m, const std::string& p, const std::string&) { return m.RemoveFile(p); }},
      {"remove a folder",
       [](Machine& m, const std::string& p, const std::string&) { return m.RemoveFolder(p); }},
      {"delete a tree", [](Machine& m, const std::string& p, const std::string&) { return m.DeleteTree(p); }},
  };
  int n = 0;
  for (const auto& link : kPlantedLinks) {
    for (const auto& [what, remove] : deletes) {
      SCOPED_TRACE(std::string(link.name) + ": " + what);
      const LinkCase c = this->PlantCase(link, "d" + std::to_string(n++));
      const auto before = this->subject_.OutsideState();
      // A link is never a folder, so RemoveFolder never takes one.
      const bool removable = c.linkIsLast && itself && std::string(what) != "remove a folder";
      // For example, removing "vantiqo.exe", itself a link, succeeds where links are removed
      // themselves. Removing "Szablony\raport.htm" fails on each machine, as its path runs through
      // a link.
      EXPECT_EQ(remove(this->m, c.path, ""), removable);
      EXPECT_EQ(this->subject_.OutsideState(), before);
    }
    // The folder holding the link, as an uninstallation removes it.
    SCOPED_TRACE(std::string(link.name) + ": delete the tree holding it");
    const LinkCase c = this->PlantCase(link, "d" + std::to_string(n++));
    const auto before = this->subject_.OutsideState();
    // Where links can't be removed, the tree that holds one can't go either, and its folder has to
    // be still there afterwards.
    EXPECT_EQ(this->m.DeleteTree(c.folder), itself);
    EXPECT_EQ(this->m.FolderExists(c.folder), !itself);
    EXPECT_EQ(this->subject_.OutsideState(), before);
  }
}

// Tree walks of the core (an uninstallation's) decide by the listing alone.
TYPED_TEST(MachineContract, ALinkToAFolderIsListedAsALinkNotAFolder) {
  const LinkCase c = this->PlantCase(kPlantedLinks[0], "list");
  const auto entries = this->m.ListFolder(c.folder);
  ASSERT_EQ(entries.size(), 1u);
  // A walk that took the link for a folder would go down into it and delete files outside the
  // installation.
  EXPECT_FALSE(entries[0].IsFolder());
  EXPECT_NE(entries[0].attributes & kAttrReparsePoint, 0u);
  const auto own = this->m.GetAttributes(c.path);
  ASSERT_TRUE(own.has_value());
  // Masks out the two bits that matter and expects the link bit alone. The directory bit must be
  // missing although the link leads to a folder.
  EXPECT_EQ(*own & (kAttrReparsePoint | kAttrDirectory), std::uint32_t{kAttrReparsePoint});
}

// ---- machine description ----

TYPED_TEST(MachineContract, KnownFoldersAndTempPathAreRealFolders) {
  Machine& m = this->m;
  for (KnownFolder f : {KnownFolder::ProgramFiles, KnownFolder::CommonAppData, KnownFolder::UserAppData}) {
    const auto path = m.KnownFolderPath(f);
    ASSERT_TRUE(path.has_value());
    // Checked first, because the lines below read the drive part "C:\" from fixed positions.
    ASSERT_GE(path->size(), 3u);
    EXPECT_EQ(path->substr(1, 2), ":\\") << *path;
    // Known folders come without a trailing backslash, while TempPath below must have one; callers
    // join names to them differently.
    EXPECT_NE(path->back(), '\\') << *path;
    EXPECT_TRUE(m.FolderExists(*path)) << *path;
  }
  const std::string temp = m.TempPath();
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.back(), '\\');
  EXPECT_TRUE(m.FolderExists(temp));
  EXPECT_GT(m.AnsiCodePage(), 0);
  EXPECT_TRUE(m.VolumeSerial('C').has_value());
  const auto t0 = m.TickCount();
  // The tick counter may advance in steps, so two readings in a row can be equal. The test waits
  // for it to move.
  EXPECT_TRUE(Eventually([&] { return m.TickCount() > t0; }));
}

// ---- processes, windows, services ----

TYPED_TEST(MachineContract, AStartedProgramIsFoundInUseAndClosesOnRequest) {
  Machine& m = this->m;
  const std::string exe = this->dir + "vantiqo.exe";
  ASSERT_TRUE(this->subject_.PlaceStandin(exe));
  ASSERT_TRUE(m.ShellOpen(exe, "", this->dir));
  // The window may appear some time after ShellOpen returns, so it is polled for. Class names
  // match without regard to case.
  ASSERT_TRUE(Eventually([&] { return m.FindWindowByClass("tzelvarogl").has_value(); }));
  const auto window = *m.FindWindowByClass("TZELVAROGL");
  const auto process = m.FindProcess("VANTIQO.EXE");
  ASSERT_TRUE(process.has_value());
  // Ties the two lookups together: the window found by class belongs to the process found by file
  // name.
  EXPECT_EQ(window.pid, process->pid);
  EXPECT_TRUE(EqualsNoCase(process->exeName, "vantiqo.exe"));
  EXPECT_TRUE(EqualsNoCase(process->exeWinPath, exe)) << process->exeWinPath;
  EXPECT_TRUE(m.WindowExists(window));
  EXPECT_FALSE(m.RemoveFile(exe));  // in use

  // The call waits up to five seconds for the window to go, so the next line checks without
  // polling.
  EXPECT_TRUE(m.RequestWindowClose(window, std::chrono::milliseconds(5000)));
  EXPECT_FALSE(m.WindowExists(window));
  // The process may outlive its window for a moment, and its file stays in use until it ends;
  // hence both this and the removal are polled.
  EXPECT_TRUE(Eventually([&] { return !m.FindProcess("vantiqo.exe").has_value(); }));
  EXPECT_TRUE(Eventually([&] { return m.RemoveFile(exe); }));
}

TYPED_TEST(MachineContract, KillEndsAProgramStartedByCommandLine) {
  Machine& m = this->m;
  const std::string exe = this->dir + "UpdGUI.exe";
  ASSERT_TRUE(this->subject_.PlaceStandin(exe));
  // The quotes keep the path one argument should the folder's name contain spaces.
  ASSERT_TRUE(m.RunCommandLine("\"" + exe + "\" SLEEP_OFF"));
  ASSERT_TRUE(Eventually([&] { return m.FindWindowByClass("TAktualizatorZV").has_value(); }));
  const auto process = m.FindProcess("updgui.exe");
  ASSERT_TRUE(process.has_value());
  // Ended promises that the process is gone on return, which is why the next lookup isn't polled,
  // unlike after a close request.
  EXPECT_EQ(m.KillProcess(process->pid), KillResult::Ended);
  EXPECT_FALSE(m.FindProcess("UpdGUI.exe").has_value());
  EXPECT_FALSE(m.FindWindowByClass("TAktualizator").has_value());
  EXPECT_FALSE(m.RunCommandLine(this->dir + "missing.exe"));
  EXPECT_FALSE(m.ShellOpen(this->dir + "missing.exe", "", ""));
}

TYPED_TEST(MachineContract, TheStandinServiceRegistersStartsStopsAndGoes) {
  Machine& m = this->m;
  if (!m.IsAdmin()) GTEST_SKIP() << "registering a service needs administrator rights";
  ASSERT_TRUE(this->subject_.PlaceStandin(this->dir + "vqSVC.exe"));
  // The command below names the program without a path, and cmd.exe looks for it in the current
  // directory.
  ASSERT_TRUE(m.ChangeDirectory(this->dir));
  ASSERT_TRUE(m.RunCommandLine("cmd.exe /c vqSVC /install /silent"));
  ASSERT_TRUE(Eventually([&] { return m.FindService("VQUPD_SVC").has_value(); }));
  // Until the stand-in has started what it registered, a start here would race it.
  if (this->subject_.StandinStartsServiceOnInstall()) {
    ASSERT_TRUE(Eventually([&] { return m.FindService("vQUpd_SVC")->state == ServiceState::Running; }));
  }
  // The lookup ignores case, but the entry carries the name as it was registered.
  const auto service = *m.FindService("vqupd_svc");
  EXPECT_EQ(service.name, "vQUpd_SVC");
  EXPECT_EQ(service.displayName, "vantiqo Updater Service");
  EXPECT_NE(FoldCase(service.imagePath).find("vqsvc.exe"), std::string::npos) << service.imagePath;
  const auto all = m.Services();
  EXPECT_TRUE(
      std::any_of(all.begin(), all.end(), [](const ServiceEntry& s) { return s.name == "vQUpd_SVC"; }));
  // Windows may start an automatic service on its own once it is registered.
  if (service.state == ServiceState::Running) {
    // Brings the service to a stop, so that the launch below starts from a known state; launching
    // a running service fails.
    ASSERT_TRUE(m.StopService("vQUpd_SVC"));
  }

  ASSERT_TRUE(m.LaunchService("vQUpd_SVC"));
  // LaunchService may return before the service runs, so its state is polled.
  EXPECT_TRUE(Eventually([&] { return m.FindService("vQUpd_SVC")->state == ServiceState::Running; }));
  EXPECT_TRUE(m.FindProcess("vqsvc.exe").has_value());
  EXPECT_FALSE(m.LaunchService("vQUpd_SVC"));  // already running
  EXPECT_TRUE(m.StopService("vQUpd_SVC"));
  // StopService returns only once the service has stopped, so this is checked at once. The process
  // behind it may take longer to leave and is polled for.
  EXPECT_EQ(m.FindService("vQUpd_SVC")->state, ServiceState::Stopped);
  EXPECT_FALSE(m.StopService("vQUpd_SVC"));  // not running
  EXPECT_TRUE(Eventually([&] { return !m.FindProcess("vqSVC.exe").has_value(); }));
  EXPECT_TRUE(m.DeleteService("vQUpd_SVC"));
  // Windows may keep a deleted service listed for a while, until the last handle to it is closed.
  EXPECT_TRUE(Eventually([&] { return !m.FindService("vQUpd_SVC").has_value(); }));
  EXPECT_FALSE(m.LaunchService("vQUpd_SVC"));
}

// ---- shell links ----

TYPED_TEST(MachineContract, ShellLinksCarryTargetAndWorkingFolder) {
  Machine& m = this->m;
  const std::string target = this->dir + "vantiqo.exe";
  ASSERT_TRUE(this->subject_.PlaceStandin(target));
  // The folder without its trailing backslash.
  const std::string working = this->dir.substr(0, this->dir.size() - 1);
  ASSERT_TRUE(m.CreateShellLink(this->dir + "Vantiqo PRO.lnk", target, working));
  // Read back through the subject, since the Machine calls used here only write links.
  const auto [linkTarget, linkWorking] = this->subject_.ReadShellLink(this->dir + "Vantiqo PRO.lnk");
  EXPECT_TRUE(EqualsNoCase(linkTarget, target)) << linkTarget;
  EXPECT_TRUE(EqualsNoCase(linkWorking, working)) << linkWorking;
  // The folder for the link must exist already; CreateShellLink doesn't make it.
  EXPECT_FALSE(m.CreateShellLink(this->dir + "Missing\\x.lnk", target, working));
}

}  // namespace
}  // namespace vq::test
