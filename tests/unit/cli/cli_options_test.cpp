/*
 * Checks how a list of arguments becomes one options value: settings are filled in, or error holds
 * a text when the list cannot be used. Also checks that the usage text explains --groups.
 */
#include "cli/cli_options.h"

#include <gtest/gtest.h>

namespace vq {
namespace {

TEST(CliOptions, ModesOptionsAndUsageErrors) {
  auto o = ParseCliOptions({"UNINSTALL", "--yes"});
  EXPECT_EQ(o.mode, "UNINSTALL");
  EXPECT_TRUE(o.yes);
  o = ParseCliOptions({"--email", "a@b.cd", "--groups", "A,B", "--install-dir", "D:\\Apps\\vantiqo\\",
                       "--proxy", "proxy.lan:abc", "--accept-licence"});
  EXPECT_TRUE(o.error.empty());
  EXPECT_EQ(*o.email, "a@b.cd");
  EXPECT_EQ(*o.installDir, "D:\\Apps\\vantiqo\\");
  EXPECT_TRUE(o.Advanced());
  EXPECT_FALSE(ParseCliOptions({"--email"}).error.empty());
  EXPECT_FALSE(ParseCliOptions({"--region", "Mars"}).error.empty());
  EXPECT_FALSE(ParseCliOptions({"--bogus"}).error.empty());
  // A proxy without a port part is refused, but the port itself is not checked here:
  // "proxy.lan:abc" passed above.
  EXPECT_FALSE(ParseCliOptions({"--proxy", "nohost"}).error.empty());
  EXPECT_EQ(ParseCliOptions({"/Repair"}).mode, "/Repair");
  EXPECT_EQ(ParseCliOptions({"x", "UNINSTALL"}).error, "unknown option x");
}

TEST(CliOptions, UsageSaysGroupsAllIsTheChosenRegionsGroups) {
  const std::string usage = CliUsage();
  const auto groups = usage.find("--groups all|none|NAME[,NAME...]");
  ASSERT_NE(groups, std::string::npos);
  // The cut runs from --groups to the first --install-dir, so the phrases below must stand in that
  // entry and not elsewhere in the usage.
  const std::string entry = usage.substr(groups, usage.find("--install-dir") - groups);
  EXPECT_NE(entry.find("every group"), std::string::npos) << entry;
  EXPECT_NE(entry.find("of the chosen --region"), std::string::npos) << entry;
  EXPECT_NE(entry.find("whole catalogue"), std::string::npos) << entry;
}

}  // namespace
}  // namespace vq
