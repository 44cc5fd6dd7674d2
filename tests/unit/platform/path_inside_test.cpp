// A path built from a service name is used only when it resolves, folder by
// folder and links followed, inside the folder it was built for.
#include "platform/path_inside.h"

#include <gtest/gtest.h>

#include <fstream>

#include "temp_machine.h"

namespace vq::test {
namespace {

namespace fs = std::filesystem;

TEST(PathInside, LinksOnTheWayAreFollowedAndMustStayInside) {
  TempMachine machine;
  const fs::path c = machine->Root() / "drive_c";
  const fs::path data = c / "ProgramData" / "vantiqo";
  fs::create_directories(data / "Szablony");
  fs::create_directories(data / "inner");
  fs::create_directories(c / "victim" / "sub");
  std::ofstream(c / "victim" / "keep.txt") << "marker";
  fs::create_directory_symlink(c / "victim", data / "away");
  fs::create_directory_symlink(data / "inner", data / "here");
  fs::create_symlink(c / "victim" / "keep.txt", data / "away.zip");
  fs::create_symlink(machine.Outside() / "gone", data / "dangling");

  struct Case {
    const char* path;
    bool inside;
  } cases[] = {
      {"C:\\ProgramData\\vantiqo\\waluty.txt", true},
      {"C:\\ProgramData\\vantiqo\\Szablony\\raport.htm", true},
      {"c:\\programdata\\VANTIQO\\szablony\\new\\x.htm", true},
      {"C:\\ProgramData\\vantiqo\\here\\x.txt", true},  // a link that stays inside
      {"C:\\ProgramData\\vantiqo\\away\\keep.txt", false},
      {"C:\\ProgramData\\vantiqo\\away\\missing\\x.txt", false},
      {"C:\\ProgramData\\vantiqo\\away.zip", false},
      {"C:\\ProgramData\\vantiqo\\dangling", false},
      {"C:\\ProgramData\\vantiqo\\..\\victim\\keep.txt", false},
      {"C:\\ProgramData\\vantiqo\\", false},
      {"C:\\ProgramData\\other\\x.txt", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ResolvesInside(machine.get(), "C:\\ProgramData\\vantiqo\\", c.path), c.inside) << c.path;
}

}  // namespace
}  // namespace vq::test
