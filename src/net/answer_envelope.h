#pragma once
// The envelope of every text answer of the service:
//   DIGEST LF CR body... <END>
// where the body is rows ended by LF CR and fields ended by ";".
#include <string>
#include <string_view>
#include <vector>

namespace vq {

// The part before the first "<END>"; empty when there is none.
std::string_view CutAtEnd(std::string_view answer);

// True when the digest line (text before the first CR, less its last
// character) matches MD5Hex of the body after that CR, or of the body less its
// last two characters; letter case ignored. `answerText` is the cut answer in
// the byte encoding the caller digests (UTF-8 or the ANSI code page).
bool CheckAnswerDigest(std::string_view answerText);

// Everything after the first CR (the digest line removed); the whole text when there is no CR.
std::string_view SkipDigestLine(std::string_view answerText);

using AnswerRow = std::vector<std::string>;

struct SplitRows {
  std::vector<AnswerRow> rows;
  bool completeRow = false;  // at least one row ended by LF CR held a field
};

// ";" ends a field; CR right after LF ends a row (text after the row's last ";"
// is dropped); other CRs and every LF are dropped; text after the last LF CR
// makes one more row of the fields completed in it.
SplitRows SplitAnswerRows(std::string_view body);

}  // namespace vq
