/*
 * Exercises a lenient MD5 check on text made of a digest, "\n\r" and a body. A wrong digest is
 * only reported in the log, so the return value alone proves little and the tests also read the
 * log file back. The fixture opens the log in a temporary folder; each test runs the check first
 * and reads the log afterwards.
 */
#include "downloader/service_requests.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "crypto/digest.h"
#include "log/run_log.h"
#include "temp_folder.h"

namespace vq {
namespace {

namespace fs = std::filesystem;

class DigestCheck : public ::testing::Test {
 protected:
  DigestCheck() {
    file_ = folder_ / "crc.xml";
    RunLogOptions options;
    options.hostFile = file_;
    options.codePage = 65001;
    options.detailedLog = true;
    log_ = std::make_unique<RunLog>(options);
  }
  std::string LogText() {
    std::ifstream in(file_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Members are destroyed in reverse order, so log_ goes before the folder that holds its file.
  test::TempFolder folder_;
  fs::path file_;
  std::unique_ptr<RunLog> log_;
};

TEST_F(DigestCheck, MatchingDigestInEitherCaseOrWithoutTheLastTwoCharacters) {
  const std::string body = "1;Akcje;\n\r2;Akcje;\n\r";
  std::string lower = MD5Hex(body);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_TRUE(LenientDigestCheck(MD5Hex(body) + "\n\r" + body, 7, *log_));
  EXPECT_TRUE(LenientDigestCheck(lower + "\n\r" + body, 7, *log_));
  EXPECT_TRUE(LenientDigestCheck(MD5Hex(body.substr(0, body.size() - 2)) + "\n\r" + body, 5, *log_));
  const std::string text = LogText();
  EXPECT_NE(text.find("CRC Length=" + std::to_string(body.size()) + " Nr: 7"), std::string::npos);
  EXPECT_NE(text.find("Nr: 5"), std::string::npos);
  EXPECT_EQ(text.find("CRC ERROR"), std::string::npos);
}

TEST_F(DigestCheck, MismatchIsLoggedButAccepted) {
  const std::string body = "abcdef";
  EXPECT_TRUE(LenientDigestCheck(std::string(32, '0') + "\n\r" + body, 7, *log_));
  const std::string text = LogText();
  // The logged length leaves out the last two characters: "abcdef" has 6, so the log shows 4 and
  // the digest of "abcd".
  EXPECT_NE(text.find("CRC ERROR !! Length=4 Nr: 7"), std::string::npos);
  EXPECT_NE(text.find("MD5 Err : \rabcd\rZdalna :" + std::string(32, '0') + "#\rLokalna :" + MD5Hex("abcd")),
            std::string::npos);
}

TEST_F(DigestCheck, EmptyTextIsRefusedSilently) {
  EXPECT_FALSE(LenientDigestCheck("", 7, *log_));
  EXPECT_EQ(LogText(), "");
}

}  // namespace
}  // namespace vq
