/*
 * Creates .lnk files through the sandbox machine and reads them back in two ways: with the
 * external lnkinfo command and with the project's own ParseShellLink. The outside reader matters
 * because a writer and a parser that share one mistake would still agree with each other.
 */
#include "platform/sandbox/shell_link.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "temp_machine.h"

namespace vq {
namespace {

// Error output is merged into the result, so a failed expectation that prints it also shows why
// lnkinfo could not run. If popen fails the result is empty and the searches in it fail.
std::string RunLnkinfo(const std::filesystem::path& file) {
  std::string out;
  const std::string cmd = "lnkinfo '" + file.string() + "' 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  pclose(p);
  return out;
}

TEST(ShellLink, LnkinfoReadsTargetAndWorkingDirectory) {
  test::TempMachine m;
  m.WriteFile("D:\\Apps\\vantiqo\\vantiqo.exe", "binary");
  ASSERT_TRUE(m->CreateShellLink("C:\\Users\\Public\\Desktop\\vantiqo.lnk", "D:\\Apps\\vantiqo\\vantiqo.exe",
                                 "D:\\Apps\\vantiqo\\"));
  const auto host = m->HostPath("C:\\Users\\Public\\Desktop\\vantiqo.lnk");
  const std::string info = RunLnkinfo(host);
  EXPECT_NE(info.find("D:\\Apps\\vantiqo\\vantiqo.exe"), std::string::npos) << info;
  EXPECT_NE(info.find("Working directory"), std::string::npos) << info;
  // The colon before and the line break after pin the whole value, including its closing
  // backslash.
  EXPECT_NE(info.find(": D:\\Apps\\vantiqo\\\n"), std::string::npos) << info;

  std::ifstream in(host, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  const auto fields = sandbox::ParseShellLink(bytes);
  EXPECT_EQ(fields.targetPath, "D:\\Apps\\vantiqo\\vantiqo.exe");
  EXPECT_EQ(fields.workingDir, "D:\\Apps\\vantiqo\\");
}

TEST(ShellLink, NonAsciiTargetsKeepTheirLetters) {
  test::TempMachine m;
  ASSERT_TRUE(
      m->CreateShellLink("C:\\Users\\Public\\Desktop\\z.lnk", "C:\\Zażółć\\vantiqo.exe", "C:\\Zażółć\\"));
  const std::string info = RunLnkinfo(m->HostPath("C:\\Users\\Public\\Desktop\\z.lnk"));
  EXPECT_NE(info.find("C:\\Zażółć\\vantiqo.exe"), std::string::npos) << info;
  // The folder for the link must exist. The target need not, as the link above shows.
  EXPECT_FALSE(m->CreateShellLink("C:\\Missing\\z.lnk", "C:\\x.exe", "C:\\"));
}

}  // namespace
}  // namespace vq
