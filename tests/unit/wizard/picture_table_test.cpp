// The picture table names exactly the files of resources/wizard, and each row
// picture its own file.
#include "wizard/picture_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "install/wizard_view.h"

namespace vq::gui {
namespace {

// Holds the wizard's resource table against the folder on disk and against the row picture
// numbers. The first test compares the names in both directions, then the bytes each name gives
// with the bytes of its file. The second pins which file a row picture number shows, including a
// number that has no arrow of its own.
TEST(PictureTable, ListsEveryPictureAndTextOfTheResourcesAndNothingElse) {
  std::set<std::string> folder;
  for (const auto& entry : std::filesystem::directory_iterator(VQ_RESOURCE_DIR)) {
    const auto ext = entry.path().extension();
    if (ext == ".png" || ext == ".html") folder.insert(entry.path().filename().string());
  }
  const auto& files = WizardResourceFiles();
  const std::set<std::string> listed(files.begin(), files.end());
  // A set drops repeats, so only this size comparison notices a name listed twice.
  EXPECT_EQ(listed.size(), files.size()) << "a file is listed twice";
  EXPECT_EQ(listed, folder);
  // The build embeds each, byte for byte.
  for (const auto& file : files) {
    std::ifstream in(std::filesystem::path(VQ_RESOURCE_DIR) / file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // An unknown name also gives empty bytes, so an empty file could not be told from a missing
    // one.
    EXPECT_FALSE(bytes.empty()) << file;
    EXPECT_TRUE(WizardResource(file) == bytes) << file;
  }
  EXPECT_TRUE(WizardResource("missing.png").empty());
}

TEST(PictureTable, EachRowPictureHasItsFile) {
  struct Case {
    int picture;
    const char* file;
  };
  // 12 stands for the arrows between the first and the last; 26 has no arrow file and gives the
  // blank picture.
  const Case cases[] = {{kRowCross, "cross.png"}, {kRowTick, "tick.png"},
                        {kRowBlank, "blank.png"}, {kRowFirstArrow, "arrows_03.png"},
                        {12, "arrows_12.png"},    {kRowLastArrow, "arrows_25.png"},
                        {kGreenPlus, "plus.png"}, {26, "blank.png"}};
  for (const auto& c : cases) EXPECT_EQ(RowPictureFile(c.picture), c.file) << c.picture;
}

}  // namespace
}  // namespace vq::gui
