// The answer envelope (digest line, body, "<END>") and the row splitter, on
// raw answers as a hostile service could send them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "crypto/digest.h"
#include "fuzz_support.h"
#include "net/answer_envelope.h"

using namespace vq;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view answer = fuzz::AsText(data, size);

  const std::string_view cut = CutAtEnd(answer);
  VQ_FUZZ_CHECK(cut.find("<END>") == std::string_view::npos);
  VQ_FUZZ_CHECK(cut.empty() || answer.substr(cut.size(), 5) == "<END>");
  (void)CheckAnswerDigest(cut);

  const std::string_view body = SkipDigestLine(cut);
  VQ_FUZZ_CHECK(body.size() <= cut.size());
  const SplitRows split = SplitAnswerRows(body);
  std::size_t fieldBytes = 0;
  bool anyField = false;
  for (const AnswerRow& row : split.rows) {
    anyField = anyField || !row.empty();
    for (const std::string& field : row) {
      VQ_FUZZ_CHECK(field.find_first_of(";\r\n") == std::string::npos);
      fieldBytes += field.size();
    }
  }
  VQ_FUZZ_CHECK(fieldBytes <= body.size());
  VQ_FUZZ_CHECK(!split.completeRow || anyField);

  // Whatever the body, the envelope the service builds around it passes, in
  // both digest forms and in either letter case.
  const std::string digest = MD5Hex(body);
  VQ_FUZZ_CHECK(digest.size() == 32);
  const std::string made = digest + "\n\r" + std::string(body);
  VQ_FUZZ_CHECK(CheckAnswerDigest(made));
  VQ_FUZZ_CHECK(SkipDigestLine(made) == body);
  VQ_FUZZ_CHECK(CheckAnswerDigest(digest + "\n\r" + std::string(body) + "\n\r"));
  std::string lower = made;
  for (std::size_t i = 0; i < 32; ++i)
    if (lower[i] >= 'A' && lower[i] <= 'F') lower[i] = static_cast<char>(lower[i] - 'A' + 'a');
  VQ_FUZZ_CHECK(CheckAnswerDigest(lower));
  return 0;
}
