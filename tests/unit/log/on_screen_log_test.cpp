/*
 * Checks the window log's text and saved bytes: it starts with a heading and an empty line, takes
 * added lines after them and saves them in a given code page.
 */
#include "log/on_screen_log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "temp_folder.h"

namespace vq {
namespace {

TEST(OnScreenLog, StartsWithTheWindowLinesAndSavesAnsiWithCrLf) {
  OnScreenLog log;
  ASSERT_EQ(log.Lines(), (std::vector<std::string>{"Instalacja Zelvaro PRO", ""}));
  log.AddLogLine("Zakładam katalog");
  const test::TempFolder folder;
  const auto file = folder / "memo.log";
  ASSERT_TRUE(log.SaveAnsi(file, 1250));
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  // Code page 1250 stores ł as B3; the literal is split there so that the following a is not read
  // as a hex digit.
  EXPECT_EQ(s.str(),
            "Instalacja Zelvaro PRO\r\n\r\nZak\xB3"
            "adam katalog\r\n");
  EXPECT_FALSE(log.SaveAnsi(std::filesystem::path("/nonexistent-dir/x.log"), 1250));
}

}  // namespace
}  // namespace vq
