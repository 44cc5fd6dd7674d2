/*
 * Checks where CreateShortcut puts links for several settings of the check boxes, and what
 * RemoveShortcuts takes away again. AllLinks gathers the files from the five watched places.
 * LnkinfoOf lets the external program lnkinfo parse a link, so its content is judged by a reader
 * that is not part of the code under test.
 */
#include "system/shortcuts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/sandbox/shell_link.h"
#include "temp_machine.h"

namespace vq {
namespace {

const std::string kDesktop = "C:\\Users\\Public\\Desktop\\";
const std::string kCommonQuick = "C:\\ProgramData\\Microsoft\\Internet Explorer\\Quick Launch\\";
const std::string kUserQuick =
    "C:\\Users\\Tester\\AppData\\Roaming\\Microsoft\\Internet Explorer\\Quick Launch\\";
const std::string kStart = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\";
const std::string kPrograms = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\vantiqo\\";

// Subfolders are skipped, so Programs inside the Start menu folder does not count as a link. A
// place that does not exist has to list as empty: without the Start menu box there is no programs
// folder.
std::vector<std::string> AllLinks(SandboxMachine& m) {
  std::vector<std::string> out;
  for (const std::string& place : {kDesktop, kCommonQuick, kUserQuick, kStart, kPrograms})
    for (const auto& e : m.ListFolder(place))
      if (!e.IsFolder()) out.push_back(place + e.name);
  return out;
}

// Error text is merged into the output, so a complaint from lnkinfo appears in the message of the
// failed check. If the command cannot be started the text is empty, and the search for the target
// fails.
std::string LnkinfoOf(const std::filesystem::path& file) {
  std::string out;
  FILE* p = popen(("lnkinfo '" + file.string() + "' 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

struct GatingCase {
  bool desktop, taskbar, startMenu;
  std::vector<std::string> links;
  // Checked apart from links, because a folder created but left empty would not show up among
  // them.
  bool programFolder;
};

TEST(Shortcuts, CheckBoxesGateThePlaces) {
  const GatingCase cases[] = {
      {false, false, false, {}, false},
      {false,
       false,
       true,
       {kStart + "vantiqo.lnk", kPrograms + "Data Updater.lnk", kPrograms + "vantiqo.lnk"},
       true},
      {false, true, false, {kCommonQuick + "vantiqo.lnk", kUserQuick + "vantiqo.lnk"}, false},
      {true,
       true,
       true,
       {kDesktop + "vantiqo.lnk", kCommonQuick + "vantiqo.lnk", kUserQuick + "vantiqo.lnk",
        kStart + "vantiqo.lnk", kPrograms + "Data Updater.lnk", kPrograms + "vantiqo.lnk"},
       true},
  };
  for (const auto& c : cases) {
    test::TempMachine m;
    FolderChoice choice;
    choice.installFolder = "D:\\Apps\\vantiqo\\";
    choice.desktop = c.desktop;
    choice.taskbar = c.taskbar;
    choice.startMenu = c.startMenu;
    // The last argument decides how far a link spreads. With false it goes to the programs folder
    // only; with true it also goes to the desktop, quick launch and Start menu places whose boxes
    // are ticked.
    CreateShortcut(m.get(), choice, "UpdGUI.exe", "Data Updater", false);
    CreateShortcut(m.get(), choice, "vantiqo.exe", "vantiqo", true);
    auto links = AllLinks(m.get());
    // Both lists are sorted, since the order in which places and folders are listed says nothing
    // about the result.
    std::sort(links.begin(), links.end());
    auto expected = c.links;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(links, expected) << c.desktop << c.taskbar << c.startMenu;
    EXPECT_EQ(m->FolderExists(kPrograms), c.programFolder);
    for (const auto& link : links) {
      const bool updater = link.find("Data Updater") != std::string::npos;
      const std::string info = LnkinfoOf(m->HostPath(link));
      const std::string target = updater ? "D:\\Apps\\vantiqo\\UpdGUI.exe" : "D:\\Apps\\vantiqo\\vantiqo.exe";
      // The colon before and the line break after make the match cover a whole printed value.
      // Otherwise the folder in the second check would already be found at the start of the target
      // path.
      EXPECT_NE(info.find(": " + target + "\n"), std::string::npos) << link << "\n" << info;
      EXPECT_NE(info.find(": D:\\Apps\\vantiqo\\\n"), std::string::npos) << info;
    }
  }
}

TEST(Shortcuts, RemovalDeletesLinksOfEveryReleaseAndBothProgramFolders) {
  test::TempMachine m;
  FolderChoice choice;
  choice.installFolder = "C:\\Program Files\\Ostrel\\vantiqo\\";
  CreateShortcut(m.get(), choice, "UpdGUI.exe", "Data Updater", false);
  CreateShortcut(m.get(), choice, "vantiqo.exe", "vantiqo", true);
  // The current user's own programs folder. It is filled by hand here and must be removed along
  // with the common one.
  const std::string userPrograms =
      "C:\\Users\\Tester\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\vantiqo\\";
  ASSERT_TRUE(m->CreateFolder(userPrograms));
  m.WriteFile(userPrograms + "Unistall.lnk");
  // Neither this file nor extra.txt is a link, yet both must go: the two program folders are
  // deleted as whole trees.
  m.WriteFile(userPrograms + "notes\\own file.txt");
  m.WriteFile(kPrograms + "extra.txt");
  m.WriteFile("C:\\Users\\Tester\\Desktop\\vantiqo.lnk");
  // A link of another program on the desktop must stay, so the removal may only take links it
  // knows there.
  m.WriteFile(kDesktop + "other.lnk");

  RemoveShortcuts(m.get());
  EXPECT_EQ(AllLinks(m.get()), std::vector<std::string>{kDesktop + "other.lnk"});
  EXPECT_FALSE(m->FolderExists(kPrograms));
  EXPECT_FALSE(m->FolderExists(userPrograms));
  // AllLinks does not look at the user's own desktop, so this link needs a check of its own.
  EXPECT_FALSE(m->FileExists("C:\\Users\\Tester\\Desktop\\vantiqo.lnk"));
}

}  // namespace
}  // namespace vq
