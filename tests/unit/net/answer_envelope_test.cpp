/*
 * Checks how a service answer is taken apart. The text is cut at its end mark, the digest on its
 * first line is compared with the body after it, that line is skipped, and the rest is split into
 * rows of fields. Fields end with a semicolon and rows with LF CR, in that order and not the usual
 * CR LF.
 */
#include "net/answer_envelope.h"

#include <gtest/gtest.h>

#include "crypto/digest.h"

namespace vq {
namespace {

std::string Envelope(const std::string& body, const std::string& digest) { return digest + "\n\r" + body; }

// Text without the end mark gives an empty result, not the text itself, so an answer that broke
// off is not taken for a complete one.
TEST(CutAtEnd, KeepsTextBeforeTheFirstEnd) {
  EXPECT_EQ(CutAtEnd("abc<END>def<END>"), "abc");
  EXPECT_EQ(CutAtEnd("ERR : timeout"), "");
  EXPECT_EQ(CutAtEnd("<END>"), "");
}

// The digest may cover the body with or without its final LF CR, and its letter case does not
// matter. Without a CR the digest line cannot be told from the body, so the check fails. A
// matching digest does not help an answer without <END>: the cut leaves nothing to check.
TEST(CheckAnswerDigest, Cases) {
  const std::string body = "a;b;\n\rc;d;\n\r";
  const std::string md5 = MD5Hex(body);
  std::string lower = md5;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  struct Case {
    const char* name;
    std::string text;
    bool ok;
  } cases[] = {
      {"exact", Envelope(body, md5), true},
      {"lowercase digest", Envelope(body, lower), true},
      {"digest without final LF CR", Envelope(body, MD5Hex(body.substr(0, body.size() - 2))), true},
      {"wrong digest", Envelope(body, MD5Hex("other")), false},
      {"empty", "", false},
      {"no CR at all", md5 + "\n" + body.substr(0, 4), false},
      {"text after <END> ignored", std::string(CutAtEnd(Envelope(body, md5) + "<END>junk<END>")), true},
      {"no <END>", std::string(CutAtEnd(Envelope(body, md5))), false},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckAnswerDigest(c.text), c.ok) << c.name;
}

TEST(SkipDigestLine, RemovesUpToTheFirstCr) {
  // The cut falls after the CR, which takes the LF before it along; text without a CR comes back
  // whole.
  EXPECT_EQ(SkipDigestLine("ABC\n\rrow;\n\r"), "row;\n\r");
  EXPECT_EQ(SkipDigestLine("nocr"), "nocr");
}

TEST(SplitAnswerRows, TwoCompleteRows) {
  const auto split = SplitAnswerRows("a;b;\n\rc;d;\n\r");
  ASSERT_EQ(split.rows.size(), 2u);
  EXPECT_EQ(split.rows[0], (AnswerRow{"a", "b"}));
  EXPECT_EQ(split.rows[1], (AnswerRow{"c", "d"}));
  EXPECT_TRUE(split.completeRow);
}

TEST(SplitAnswerRows, TrailingTextWithoutLineEnd) {
  // The semicolon completes a field, so "one" is kept and "more" is dropped; the flag stays false
  // because no line end followed.
  const auto split = SplitAnswerRows("one;more");
  ASSERT_EQ(split.rows.size(), 1u);
  EXPECT_EQ(split.rows[0], (AnswerRow{"one"}));
  EXPECT_FALSE(split.completeRow);
}

TEST(SplitAnswerRows, FinalRowWithoutLineEndKeepsItsFields) {
  const auto split = SplitAnswerRows("a;b;\n\rc;d;");
  ASSERT_EQ(split.rows.size(), 2u);
  EXPECT_EQ(split.rows[1], (AnswerRow{"c", "d"}));
  // The flag is already set by the first row's line end, though the last row has none.
  EXPECT_TRUE(split.completeRow);
}

TEST(SplitAnswerRows, LoneCrAndLfAreDroppedAndTextAfterLastFieldIsLost) {
  // Only the pair LF CR ends a row. A single CR or LF inside a field vanishes and joins its
  // neighbours: a, b become ab and c, d become cd.
  const auto split = SplitAnswerRows("a\rb;c\nd;tail\n\r");
  ASSERT_EQ(split.rows.size(), 1u);
  EXPECT_EQ(split.rows[0], (AnswerRow{"ab", "cd"}));
}

TEST(SplitAnswerRows, RowsWithoutFieldsDoNotSetTheFlag) {
  const auto split = SplitAnswerRows("nofields\n\r");
  // A line end alone is not enough: the row it ends must hold at least one field.
  EXPECT_FALSE(split.completeRow);
  EXPECT_TRUE(SplitAnswerRows("").rows.empty());
}

}  // namespace
}  // namespace vq
