#include "log/on_screen_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace vq {
namespace {

TEST(OnScreenLog, StartsWithTheWindowLinesAndSavesAnsiWithCrLf) {
  OnScreenLog log;
  ASSERT_EQ(log.Lines(), (std::vector<std::string>{"Instalacja Zelvaro PRO", ""}));
  log.AddLogLine("Zakładam katalog");
  const auto file = std::filesystem::temp_directory_path() / ("vq_memo_" + std::to_string(::getpid()) + ".log");
  ASSERT_TRUE(log.SaveAnsi(file, 1250));
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), "Instalacja Zelvaro PRO\r\n\r\nZak\xB3" "adam katalog\r\n");
  std::filesystem::remove(file);
  EXPECT_FALSE(log.SaveAnsi(std::filesystem::path("/nonexistent-dir/x.log"), 1250));
}

}  // namespace
}  // namespace vq
