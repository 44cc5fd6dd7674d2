/*
 * Checks how the fetched file list turns into rows of FileVer and a plan of archives, and what a
 * failed download leaves behind. FetchFileList runs first in each test, because the later steps
 * work from the stored list.
 */
#include "service/program_files.h"

#include "platform/machine.h"
#include "program_files_fixture.h"

namespace vq::test {
namespace {

TEST_F(ProgramFiles, UnmanagedRowsAndMessagesAreLeftAlone) {
  // Only the second row reaches the plan: the first has "0" in place of a 32-digit digest.
  WriteDataFile(
      "files.txt",
      "vantiqo.exe;0;vantiqo.zip;1234;\n"
      "Licencja.txt;0123456789ABCDEF0123456789ABCDEF;Licencja.zip;0123456789abcdef0123456789abcdef;\n");
  ASSERT_TRUE(FetchFileList(Context(), Store()));
  std::vector<std::string> plan;
  SyncProgramFiles(Context(), Store(), folders_, false, plan);
  EXPECT_EQ(plan, (std::vector<std::string>{"Licencja.zip"}));

  service_->SetFaults("filelist msg 1\n");
  ASSERT_TRUE(FetchFileList(Context(), Store()));
  // A message leaves the two rows of the earlier fetch in place, whereas the group catalogue is
  // emptied.
  EXPECT_EQ(Query("SELECT count(*) FROM FileVer"), "2\n");
  service_->SetFaults("filelist fail 4\n");
  EXPECT_FALSE(FetchFileList(Context(), Store()));
}

TEST_F(ProgramFiles, FailedDownloadsMarkTheRowFailedAfterFourAttempts) {
  ASSERT_TRUE(FetchFileList(Context(), Store()));
  ui_.AppendDownloadRow("vantiqo.zip", "vantiqo.zip", "waiting...");
  service_->SetFaults("file fail 4\n");
  EXPECT_FALSE(
      DownloadProgramFile(Context(), Store(), folders_, folders_.installFolder + "\\", "vantiqo.zip"));
  EXPECT_EQ(Requests("file").size(), 4u);
  // Picture 2 marks failure, where a finished download shows 1; the row must be appended
  // beforehand to carry it.
  EXPECT_EQ(ui_.Rows()[0].picture, 2);
  EXPECT_EQ(Query("SELECT count(*) FROM Pobrane"), "0\n");
  // The archive name before its first "." travels as "FILE".
  EXPECT_NE(Requests("file")[0].find(R"({"name":"FILE","value":"vantiqo"})"), std::string::npos)
      << Requests("file")[0];
}

}  // namespace
}  // namespace vq::test
