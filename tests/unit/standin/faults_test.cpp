#include "faults.h"

#include <gtest/gtest.h>

#include "dataset.h"
#include "temp_folder.h"

namespace vq::standin {
namespace {

TEST(StandinFaults, ParsesRulesAndReportsOtherLines) {
  // Four lines are valid and the last five are each reported as an error, among them an unknown
  // endpoint, an unknown kind, a count that is no number and a delay without its milliseconds. A
  // bad line does not stop the ones around it from being read.
  const ParsedFaults parsed = ParseFaultText(
      "# comment\n"
      "catalogue fail 2\n"
      "  *  delay 1 250  # trailing comment\n"
      "data corrupt * 3\n"
      "register no-cookie 1\n"
      "nowhere fail 1\n"
      "index explode 1\n"
      "index fail many\n"
      "index delay 1\n"
      "file fail 1 2 3\n");
  ASSERT_EQ(parsed.rules.size(), 4u);
  EXPECT_EQ(parsed.rules[0].endpoint, "catalogue");
  EXPECT_EQ(parsed.rules[0].kind, FaultKind::Fail);
  EXPECT_EQ(parsed.rules[0].count, 2);
  EXPECT_EQ(parsed.rules[1].endpoint, "*");
  EXPECT_EQ(parsed.rules[1].kind, FaultKind::Delay);
  EXPECT_EQ(parsed.rules[1].argument, 250);
  // A count of "*" is stored as -1 and never runs out.
  EXPECT_EQ(parsed.rules[2].count, -1);
  EXPECT_EQ(parsed.rules[2].argument, 3);
  EXPECT_EQ(parsed.rules[3].kind, FaultKind::NoCookie);
  EXPECT_EQ(parsed.errors.size(), 5u);
}

TEST(StandinFaults, KindsApplyOnlyWhereTheyMeanSomething) {
  struct Case {
    FaultKind kind;
    Endpoint endpoint;
    bool applies;
  };
  const Case cases[] = {
      {FaultKind::Fail, Endpoint::DataArchive, true},
      {FaultKind::WrongDigest, Endpoint::Index, true},
      {FaultKind::WrongDigest, Endpoint::ProgramFile, false},
      {FaultKind::NoCookie, Endpoint::Register, true},
      {FaultKind::NoCookie, Endpoint::Catalogue, false},
      {FaultKind::Corrupt, Endpoint::Index, true},
      {FaultKind::Corrupt, Endpoint::Catalogue, false},
      {FaultKind::Msg, Endpoint::FileList, true},
      {FaultKind::Drop, Endpoint::Register, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FaultApplies(c.kind, c.endpoint), c.applies)
        << FaultKindName(c.kind) << " at " << EndpointName(c.endpoint);
}

TEST(StandinFaults, BookSpendsCountsPerRuleAndRereadsTheFile) {
  vq::test::TempFolder dir;
  const auto file = dir.path() / "faults.txt";
  WriteWholeFile(file, "catalogue fail 2\ncatalogue corrupt 5 0\n* delay 1 30\n");
  FaultBook book(file);

  // The corrupt rule never applies to the catalogue, so it is not spent there.
  FaultDecision d = book.Next(Endpoint::Catalogue);
  ASSERT_TRUE(d.fault.has_value());
  EXPECT_EQ(d.fault->kind, FaultKind::Fail);
  // One decision can carry a fault and a delay together. The delay comes from the "*" rule, whose
  // single use is spent here, so the next call reports 0.
  EXPECT_EQ(d.delayMs, 30);
  d = book.Next(Endpoint::Catalogue);
  ASSERT_TRUE(d.fault.has_value());
  EXPECT_EQ(d.delayMs, 0);
  // Both uses of the fail rule are gone after two requests.
  EXPECT_FALSE(book.Next(Endpoint::Catalogue).fault.has_value());
  EXPECT_FALSE(book.Next(Endpoint::FileList).fault.has_value());

  // A new line is a new rule with a count of its own.
  WriteWholeFile(file, "catalogue fail 2\nfilelist msg *\n");
  // The catalogue line is unchanged in the new file, so its spent count stays spent.
  EXPECT_FALSE(book.Next(Endpoint::Catalogue).fault.has_value());
  // Three requests in a row get the fault, as the rule has no limit.
  for (int i = 0; i < 3; ++i) {
    d = book.Next(Endpoint::FileList);
    ASSERT_TRUE(d.fault.has_value());
    EXPECT_EQ(d.fault->kind, FaultKind::Msg);
  }
}

// A fault file is optional: naming one that does not exist is no error.
TEST(StandinFaults, MissingFileMeansNoFaults) {
  vq::test::TempFolder dir;
  FaultBook book(dir.path() / "none.txt");
  const FaultDecision d = book.Next(Endpoint::Register);
  EXPECT_FALSE(d.fault.has_value());
  EXPECT_EQ(d.delayMs, 0);
}

}  // namespace
}  // namespace vq::standin
