// No machine operation follows a symbolic link out of the machine root, at
// any component of a path, whether the link's target exists or not.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "temp_folder.h"
#include "temp_machine.h"

namespace vq {
namespace {

namespace fs = std::filesystem;

// Every file and folder under `dir` with the contents of the files.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  // The iterator does not enter linked folders by default, and an error ends the walk instead of
  // throwing, so a missing folder gives an empty map.
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string content = "<folder>";
    // The link test comes first because is_regular_file follows a link and would read the target's
    // content.
    if (it->is_symlink()) {
      content = "<link>";
    } else if (it->is_regular_file()) {
      std::ifstream in(it->path(), std::ios::binary);
      std::stringstream s;
      s << in.rdbuf();
      content = s.str();
    }
    // Relative names make two snapshots of the same folder comparable entry by entry, so a new,
    // removed or rewritten file changes the map.
    out[it->path().lexically_relative(dir).string()] = content;
  }
  return out;
}

// A file outside the root that only this folder's links name, so that one
// operation's escape cannot turn the next one's dangling link into an existing one.
std::string Pwned(const fs::path& folder) { return "pwned-" + folder.filename().string() + ".txt"; }

// C:\<folder's name>\<rest>.
std::string Win(const fs::path& folder, const std::string& rest) {
  // For a host folder P3 and the rest "link" this gives C:\P3\link.
  return "C:\\" + folder.filename().string() + "\\" + rest;
}

// One way to arrange links, together with what the test may expect from it. The two flags decide
// which operations must fail: an escaping link in the middle of a path has to stop all of them,
// while one at the end may still be removed or described as a link.
struct LinkShape {
  const char* name;
  // Plants links in `folder` (C:\<name>); the Windows path the operations use.
  std::function<std::string(test::TempMachine&, const fs::path& folder)> plant;
  bool escapes;     // false: the link stays inside and works
  bool linkIsLast;  // the path's last component is the link itself
};

// Builds the table of link arrangements. Their plant functions run once for each operation, in a
// new folder every time, so what they create outside that folder must tolerate being there
// already.
std::vector<LinkShape> Shapes() {
  return {
      {"dangling absolute",
       [](test::TempMachine& m, const fs::path& folder) {
         fs::create_symlink(m.Outside() / Pwned(folder), folder / "link");
         return Win(folder, "link");
       },
       true, true},
      {"dangling relative climbing out",
       [](test::TempMachine&, const fs::path& folder) {
         fs::create_symlink("../../../outside/" + Pwned(folder),
                            folder / "link");  // P -> drive_c -> root -> outside
         return Win(folder, "link");
       },
       true, true},
      {"dangling absolute in a missing outside folder",
       [](test::TempMachine& m, const fs::path& folder) {
         // The folder "new" is missing as well, so an operation that creates parents on its way
         // would show in the snapshot.
         fs::create_symlink(m.Outside() / "new" / Pwned(folder), folder / "link");
         return Win(folder, "link");
       },
       true, true},
      {"existing file outside",
       [](test::TempMachine& m, const fs::path& folder) {
         // The target exists and has content, so a write through the link shows as changed text
         // and not as a new file.
         fs::create_symlink(m.Outside() / "host.txt", folder / "link");
         return Win(folder, "link");
       },
       true, true},
      {"folder outside as a middle component",
       [](test::TempMachine& m, const fs::path& folder) {
         // The link is a folder in the middle of the path, and host.txt really exists behind it; a
         // check of the last component alone would find an ordinary file.
         fs::create_directory_symlink(m.Outside(), folder / "dir");
         return Win(folder, "dir\\host.txt");
       },
       true, false},
      {"folder outside, then a missing file",
       [](test::TempMachine& m, const fs::path& folder) {
         fs::create_directory_symlink(m.Outside(), folder / "dir");
         // The upper-case name checks that a link is also noticed when it is found by a lookup
         // that ignores case.
         return Win(folder, "DIR\\" + Pwned(folder));
       },
       true, false},
      {"chain of links, the last dangling outside",
       [](test::TempMachine& m, const fs::path& folder) {
         fs::create_symlink("hop1", folder / "link");
         // The chain runs link, hop1, hop2 and then outside. The first two hops stay in the
         // folder, so checking just the first target would accept the path.
         fs::create_symlink("../" + folder.filename().string() + "/hop2", folder / "hop1");
         fs::create_symlink(m.Outside() / Pwned(folder), folder / "hop2");
         return Win(folder, "link");
       },
       true, true},
      {"link through the root back in and out again",
       [](test::TempMachine& m, const fs::path& folder) {
         // The target text begins with the machine's own root and then climbs out through "..", so
         // comparing the beginning of the text would wrongly accept it.
         fs::create_symlink(m->Root() / "drive_c" / ".." / ".." / "outside" / Pwned(folder), folder / "link");
         return Win(folder, "link");
       },
       true, true},
      {"link to the machine's own files",
       [](test::TempMachine&, const fs::path& folder) {
         // From the folder, ".." is drive_c and "../.." is the root, so the link names the
         // machine's registry file. It lies in the root but on no drive, and that counts as an
         // escape. The snapshot covers the outside folder alone, so here the refusal itself is the
         // evidence.
         fs::create_symlink("../../registry.db", folder / "link");
         return Win(folder, "link");
       },
       true, true},
      {"chain that stays inside",
       [](test::TempMachine& m, const fs::path& folder) {
         // Q is shared by the folders of all operations on this machine; create_directories
         // accepts that it exists.
         fs::create_directories(m->Root() / "drive_c" / "Q");
         fs::create_symlink("hop", folder / "link");
         fs::create_symlink(m->Root() / "drive_c" / "Q" / "target.txt", folder / "hop");
         return Win(folder, "link");
       },
       false, true},
      {"folder link that stays inside",
       [](test::TempMachine& m, const fs::path& folder) {
         fs::create_directories(m->Root() / "drive_c" / "Q");
         // The relative target is read from the planted folder, so it names drive_c/Q.
         fs::create_directory_symlink("../Q", folder / "dir");
         return Win(folder, "dir\\target.txt");
       },
       false, false},
  };
}

// What the result of an operation must be when the path leads through an escaping link.
enum class Expect {
  Refused,     // fails for an escaping link
  LinkItself,  // acts on a last-component link itself (a removal), never its target
};

// One machine operation under a common signature, so that the test can combine it with all link
// arrangements. The result tells whether the operation succeeded; a refusal by exception is turned
// into false inside run.
struct Operation {
  const char* name;
  Expect expect;
  // `src` is a plain file beside the links.
  std::function<bool(SandboxMachine&, const std::string& path, const std::string& src)> run;
};

// Builds the table of operations. Its order matters only for the folder names, since the test
// derives them from the index.
std::vector<Operation> Operations() {
  return {
      {"map for a library", Expect::Refused,
       [](SandboxMachine& m, const std::string& p, const std::string&) {
         try {
           // HostPath hands out a real path that is then opened without the machine, so the
           // refusal has to happen here, by exception.
           const fs::path host = m.HostPath(p);
           std::ofstream(host) << "written";  // as a library would
           return true;
         } catch (const MachineError&) {
           return false;
         }
       }},
      {"file exists", Expect::Refused,
       [](SandboxMachine& m, const std::string& p, const std::string&) { return m.FileExists(p); }},
      {"create a shell link", Expect::Refused,
       [](SandboxMachine& m, const std::string& p, const std::string& src) {
         return m.CreateShellLink(p, src, "C:\\");
       }},
      {"copy onto", Expect::Refused,
       [](SandboxMachine& m, const std::string& p, const std::string& src) {
         return m.CopyFileTo(src, p, false);
       }},
      {"copy from", Expect::Refused,
       [](SandboxMachine& m, const std::string& p, const std::string& src) {
         // A followed link would bring outside content into the machine without changing anything
         // outside. The snapshot cannot show that, so the test relies on the false result.
         return m.CopyFileTo(p, src + ".copy", false);
       }},
      {"create a folder", Expect::Refused,
       [](SandboxMachine& m, const std::string& p, const std::string&) { return m.CreateFolder(p); }},
      {"create a folder below", Expect::Refused,
       [](SandboxMachine& m, const std::string& p, const std::string&) {
         // The added name turns a link at the end of the path into a middle component.
         return m.CreateFolder(p + "\\sub");
       }},
      {"rename onto", Expect::Refused,
       [](SandboxMachine& m, const std::string& p, const std::string& src) {
         try {
           std::error_code ec;
           // A host rename replaces a link instead of following it, so it is HostPath that must
           // refuse the target. The source file is used up, which is one reason why operations do
           // not share a folder.
           fs::rename(m.HostPath(src), m.HostPath(p), ec);
           return !ec;
         } catch (const MachineError&) {
           return false;
         }
       }},
      {"set attributes", Expect::Refused,
       [](SandboxMachine& m, const std::string& p, const std::string&) {
         return m.SetAttributes(p, kAttrReadOnly);
       }},
      {"change directory", Expect::Refused,
       [](SandboxMachine& m, const std::string& p, const std::string&) {
         // The ".." takes off the last component: C:\P9\link\.. stands for C:\P9, but
         // C:\P9\dir\host.txt\.. stands for C:\P9\dir, the linked folder outside.
         return m.ChangeDirectory(p + "\\..");
       }},
      {"delete a file", Expect::LinkItself,
       [](SandboxMachine& m, const std::string& p, const std::string&) { return m.RemoveFile(p); }},
      {"delete a folder", Expect::LinkItself,
       [](SandboxMachine& m, const std::string& p, const std::string&) { return m.RemoveFolder(p); }},
      {"delete a tree", Expect::LinkItself,
       [](SandboxMachine& m, const std::string& p, const std::string&) { return m.DeleteTree(p); }},
      {"attributes", Expect::LinkItself,
       [](SandboxMachine& m, const std::string& p, const std::string&) {
         return m.GetAttributes(p).has_value();
       }},
  };
}

// Runs each operation against each link arrangement. Two things are checked: the outside folder
// stays exactly as it was, and the operation reports failure where it would have had to pass
// through the link.
TEST(LinkEscape, NoOperationFollowsALinkOutOfTheRoot) {
  const auto operations = Operations();
  for (const auto& shape : Shapes()) {
    // A new machine and outside folder for each shape keep the effects of one arrangement away
    // from the next.
    test::TempMachine m;
    fs::create_directories(m.Outside());
    std::ofstream(m.Outside() / "host.txt") << "host file";
    for (std::size_t i = 0; i < operations.size(); ++i) {
      const auto& op = operations[i];
      SCOPED_TRACE(std::string(shape.name) + " / " + op.name);
      // The index gives each operation a folder of its own, with unused links and an unused source
      // file.
      const std::string folderWin = "C:\\P" + std::to_string(i);
      m.WriteFile(folderWin + "\\src.txt", "source");
      // WriteFile above has already made the folder, which the links need.
      const std::string path = shape.plant(m, m->HostPath(folderWin));
      // Taken after planting and just before the call, so a difference can come only from the
      // operation.
      const auto before = Snapshot(m.Outside());

      const bool ok = op.run(*m, path, folderWin + "\\src.txt");

      EXPECT_EQ(Snapshot(m.Outside()), before);
      // Links that stay inside are held to the snapshot alone, because some operations may fail on
      // them for ordinary reasons, such as a target that does not exist yet.
      if (!shape.escapes) continue;
      // "change directory" goes to the link's folder, which is inside, when the link is last.
      if (std::string(op.name) == "change directory" && shape.linkIsLast) continue;
      // A removal or attribute query may act on a link that ends the path, so either result is
      // accepted there. With the link in the middle the object itself would be outside, and the
      // operation must fail.
      if (op.expect == Expect::Refused || !shape.linkIsLast) {
        EXPECT_FALSE(ok);
      }
    }
  }
}

// The counterpart of the refusals: links whose targets stay in the machine must keep working, for
// reading and for creating. The steps build on each other, as the copy through the link creates
// the target.txt that later lines use.
TEST(LinkEscape, ALinkThatStaysInsideStillWorks) {
  test::TempMachine m;
  const std::string src = "C:\\P\\src.txt";
  m.WriteFile(src, "source");
  fs::create_directories(m->Root() / "drive_c" / "Q");
  const fs::path folder = m->HostPath("C:\\P");
  fs::create_symlink("hop", folder / "link");
  fs::create_symlink(m->Root() / "drive_c" / "Q" / "target.txt", folder / "hop");
  fs::create_directory_symlink("../Q", folder / "dir");

  // The result is the end of the chain link, hop, Q/target.txt, and it is given although that file
  // does not exist yet.
  EXPECT_EQ(m->HostPath("C:\\P\\LINK"), m->Root() / "drive_c/Q/target.txt");
  ASSERT_TRUE(m->CopyFileTo(src, "C:\\P\\link", false));
  EXPECT_TRUE(m->FileExists("C:\\Q\\target.txt"));
  EXPECT_TRUE(m->FileExists("C:\\P\\dir\\target.txt"));
  EXPECT_TRUE(m->SetAttributes("C:\\P\\dir\\target.txt", kAttrHidden));
  // The attribute was set through the folder link and is read by the direct path, so both must
  // reach the same file.
  EXPECT_EQ(m->GetAttributes("C:\\Q\\target.txt"), kAttrHidden);
  EXPECT_TRUE(m->CreateFolder("C:\\P\\dir\\made"));
  EXPECT_TRUE(fs::is_directory(m->Root() / "drive_c/Q/made"));
  EXPECT_TRUE(m->CreateShellLink("C:\\P\\dir\\a.lnk", src, "C:\\P"));
  EXPECT_TRUE(fs::is_regular_file(m->Root() / "drive_c/Q/a.lnk"));
  // The link is a middle component here, so the file behind it is removed and not the link.
  EXPECT_TRUE(m->RemoveFile("C:\\P\\dir\\a.lnk"));
  EXPECT_FALSE(fs::exists(m->Root() / "drive_c/Q/a.lnk"));
  // A link to another drive of the machine is inside too.
  fs::create_directories(m->Root() / "drive_d");
  // Two steps up from the folder lead through drive_c to the root, where drive_d lies.
  fs::create_directory_symlink("../../drive_d", folder / "d");
  EXPECT_EQ(m->HostPath("C:\\P\\d\\x"), m->Root() / "drive_d/x");
}

TEST(LinkEscape, RemovingAnEscapingLinkRemovesTheLinkOnly) {
  test::TempMachine m;
  fs::create_directories(m.Outside());
  std::ofstream(m.Outside() / "host.txt") << "host file";
  fs::create_directories(m->HostPath("C:\\P"));
  fs::create_symlink(m.Outside() / "host.txt", m->HostPath("C:\\P") / "file");
  fs::create_directory_symlink(m.Outside(), m->HostPath("C:\\P") / "dir");
  EXPECT_EQ(m->GetAttributes("C:\\P\\file"), kAttrReparsePoint);
  EXPECT_TRUE(m->RemoveFile("C:\\P\\file"));
  // The path is the link itself; deleting it as a tree must unlink it without entering the folder
  // it names.
  EXPECT_TRUE(m->DeleteTree("C:\\P\\dir"));
  // The empty listing shows that both links are gone, while host.txt below shows that their
  // targets are not.
  EXPECT_TRUE(m->ListFolder("C:\\P").empty());
  EXPECT_TRUE(fs::exists(m.Outside() / "host.txt"));
}

TEST(LinkEscape, ACompanionLinkOfAFileRefusesTheFile) {
  // SQLite creates "<store>-journal" beside a store, following a link there.
  test::TempMachine m;
  fs::create_directories(m.Outside());
  fs::create_directories(m->HostPath("C:\\P"));
  // The link carries the store's name plus "-journal", so opening the store could write through it
  // even though the store's own path contains no link.
  fs::create_symlink(m.Outside() / "pwned", m->HostPath("C:\\P") / "store.db-journal");
  EXPECT_THROW(m->HostPath("C:\\P\\store.db"), MachineError);
  EXPECT_NO_THROW(m->HostPath("C:\\P\\other.db"));
  // An existing store is checked as a missing one is; a folder is never opened
  // as a file, so a link named after it refuses nothing.
  std::ofstream(m->HostPath("C:\\P") / "store.db") << "store";
  // The companion must also be found when the store is asked for in another case than the one on
  // the host.
  EXPECT_THROW(m->HostPath("C:\\P\\STORE.DB"), MachineError);
  fs::create_directories(m->HostPath("C:\\P") / "Data");
  fs::create_symlink(m.Outside() / "pwned", m->HostPath("C:\\P") / "Data-journal");
  EXPECT_NO_THROW(m->HostPath("C:\\P\\Data"));
}

TEST(LinkEscape, TheMachineRefusesALinkAmongItsOwnFiles) {
  const test::TempFolder folder("vq-own");
  const fs::path& dir = folder.path();
  fs::create_directories(dir / "root");
  // The link dangles, so opening the registry through it would create pwned.db outside the root;
  // the constructor must throw before that happens.
  fs::create_symlink(dir / "pwned.db", dir / "root" / "registry.db");
  EXPECT_THROW(SandboxMachine(dir / "root", test::FixedProfile()), MachineError);
  EXPECT_FALSE(fs::exists(dir / "pwned.db"));
}

}  // namespace
}  // namespace vq
