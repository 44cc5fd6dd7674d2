/*
 * Takes a service answer apart: cuts it at its end mark, checks the digest on its first line
 * against the rest, and splits the body into rows of fields. The views returned point into the
 * caller's text, which must outlive them.
 */
#include "net/answer_envelope.h"

#include "crypto/digest.h"

namespace vq {

std::string_view CutAtEnd(std::string_view answer) {
  const auto end = answer.find("<END>");
  return end == std::string_view::npos ? std::string_view{} : answer.substr(0, end);
}

bool CheckAnswerDigest(std::string_view answerText) {
  if (answerText.empty()) return false;
  const auto cr = answerText.find('\r');
  if (cr == std::string_view::npos) return false;
  // The service ends the digest line with LF CR: the LF is not part of it.
  const std::string_view digestLine = cr == 0 ? std::string_view{} : answerText.substr(0, cr - 1);
  const std::string_view body = answerText.substr(cr + 1);
  if (SameDigest(MD5Hex(body), digestLine)) return true;
  // The second try leaves out the body's last two bytes, for a digest made without them.
  const std::string_view shorter = body.size() >= 2 ? body.substr(0, body.size() - 2) : std::string_view{};
  return SameDigest(MD5Hex(shorter), digestLine);
}

std::string_view SkipDigestLine(std::string_view answerText) {
  const auto cr = answerText.find('\r');
  return cr == std::string_view::npos ? answerText : answerText.substr(cr + 1);
}

SplitRows SplitAnswerRows(std::string_view body) {
  SplitRows result;
  AnswerRow row;
  std::string field;
  char previous = '\0';
  for (const char c : body) {
    if (c == ';') {
      row.push_back(std::move(field));
      field.clear();
    } else if (c == '\r') {
      // Only LF CR ends a row, and only ";" ends a field: "a;b;" gives two fields, while in "a;b"
      // the "b" is dropped.
      if (previous == '\n') {
        if (!row.empty()) result.completeRow = true;
        result.rows.push_back(std::move(row));
        row.clear();
        field.clear();
      }
    } else if (c != '\n') {
      field += c;
    }
    previous = c;
  }
  // A last row without LF CR is kept but does not set completeRow.
  if (!row.empty()) result.rows.push_back(std::move(row));
  return result;
}

}  // namespace vq
