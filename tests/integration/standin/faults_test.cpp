// Each fault kind of the fault file, as a client sees it.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>

#include "archive/archive.h"
#include "client.h"
#include "common/code_page.h"
#include "common/settings.h"
#include "common/text.h"
#include "crypto/digest.h"
#include "net/answer_envelope.h"
#include "registration_support.h"

namespace vq::standin {
namespace {

using test::Fields;
using test::PostForm;

// Kept apart from sending, so that the same request can be posted once under the fault and once
// after it.
struct Request {
  std::string script;
  httplib::MultipartFormDataItems items;
};

Request Catalogue() { return {"LstInwUTF.php", Fields({{"c", "c"}})}; }
Request FileList() { return {"LstFilesUTF.php", Fields({{"Beta", "0"}, {"c", "c"}})}; }
Request Index() { return {"LstIdxZIP.php", Fields({{"GRP", "Akcje"}, {"c", "c"}})}; }
Request DateList() { return {"get_dat.php", Fields({{"KAT", "Akcje"}, {"FL", "0"}, {"c", "c"}})}; }
Request Data() {
  return {"get_zip_dane_pro.php", Fields({{"a", "1"}, {"FILE", "full"}, {"DIR", "Akcje"}, {"c", "c"}})};
}
Request Program() {
  return {"get_zip.php", Fields({{"ID", "NRID"}, {"DISKID", "x"}, {"FILE", "vantiqo"}, {"c", "c"}})};
}

// Writes a client store into dir, then builds the form from the enciphered fields and the store's
// bytes. The request holds those bytes itself, so posting it does not read the file again.
Request Registration(const vq::test::TempFolder& dir) {
  const Settings s = Settings::FromEnvironment();
  const CipherConfig cipher{s.fieldCipherKey, s.fieldCipherIV, 1250};
  test::WriteClientStore(dir.path() / "reg.db", s.regStorePassword, 1250, "a@b.pl");
  Request r{"install_vq.php", {}};
  for (const auto& [name, value] :
       test::ClientRegistrationFields(cipher, "20240102030405", "a@b.pl", "0000ABCD"))
    r.items.push_back({name, value, "", ""});
  r.items.push_back({"plikuzytkownika", *ReadWholeFile(dir.path() / "reg.db"), "reg.db", "image/gif"});
  return r;
}

// The body after the digest line of an enveloped answer.
std::string Body(const std::string& answer) { return std::string(SkipDigestLine(CutAtEnd(answer))); }

// Some answers carry a digest taken over their code page 1250 bytes. For those, ansi must be true,
// so that the text is converted back before the check.
bool DigestOk(const std::string& answer, bool ansi) {
  const std::string_view text = CutAtEnd(answer);
  return ansi ? CheckAnswerDigest(ToAnsi(text, 1250)) : CheckAnswerDigest(text);
}

// One row of the table: a rule for the fault file, a builder for a request to the endpoint that
// the rule names, and the check of the faulty answer. The rule's words are endpoint, kind and
// count; "corrupt" adds an entry index and "delay" a time in milliseconds.
struct FaultCase {
  const char* rule;
  std::function<Request(const vq::test::TempFolder&)> request;
  std::function<void(const httplib::Result&)> check;
};

class StandinFaultKinds : public ::testing::TestWithParam<FaultCase> {};

// Every rule in the table has a count of 1, so the first post must show the fault and an identical
// second one must not. An ASSERT inside check leaves only that lambda, so the second post is still
// made after a failed check.
TEST_P(StandinFaultKinds, AppliesOnceThenTheAnswerIsNormal) {
  StandinFixture service;
  vq::test::TempFolder dir;
  const FaultCase& c = GetParam();
  service.SetFaults(std::string(c.rule) + "\n");
  const Request r = c.request(dir);
  const auto faulty = PostForm(service, r.script, r.items);
  c.check(faulty);
  // The kind is the rule's second word: "catalogue fail 1" gives "fail", which the service must
  // have recorded for this request.
  const std::string kind = SplitText(c.rule, ' ')[1];
  EXPECT_NE(service.RecordLines().back().find("\"fault\":\"" + kind + "\""), std::string::npos);

  const auto normal = PostForm(service, r.script, r.items);
  ASSERT_TRUE(normal);
  EXPECT_EQ(normal->status, 200);
  EXPECT_FALSE(normal->body.empty());
  EXPECT_NE(service.RecordLines().back().find("\"fault\":\"\""), std::string::npos);
}

const FaultCase kCases[] = {
    {"catalogue fail 1", [](auto&) { return Catalogue(); },
     [](const httplib::Result& r) {
       ASSERT_TRUE(r);
       EXPECT_EQ(r->status, 200);
       // A failing catalogue still answers with status 200 and shows its failure by the missing
       // end mark, whereas data and index answer 503.
       EXPECT_EQ(r->body.find("<END>"), std::string::npos);
     }},
    {"data fail 1", [](auto&) { return Data(); },
     [](const httplib::Result& r) {
       ASSERT_TRUE(r);
       EXPECT_EQ(r->status, 503);
     }},
    {"index fail 1", [](auto&) { return Index(); },
     [](const httplib::Result& r) {
       ASSERT_TRUE(r);
       EXPECT_EQ(r->status, 503);
     }},
    {"catalogue wrong-digest 1", [](auto&) { return Catalogue(); },
     [](const httplib::Result& r) {
       ASSERT_TRUE(r);
       // The end mark shows that the answer is whole, so the digest alone is at fault.
       EXPECT_NE(r->body.find("<END>"), std::string::npos);
       EXPECT_FALSE(DigestOk(r->body, false));
     }},
    {"index wrong-digest 1", [](auto&) { return Index(); },
     [](const httplib::Result& r) {
       ASSERT_TRUE(r);
       std::string entry;
       // The index comes as a zip archive. The archive must read without error, since the wrong
       // digest sits in the text of its entry.
       ASSERT_TRUE(test::EntryReadsClean(r->body, 0, &entry));
       EXPECT_FALSE(DigestOk(entry, false));
     }},
    {"filelist short-digest 1", [](auto&) { return FileList(); },
     [](const httplib::Result& r) {
       ASSERT_TRUE(r);
       const std::string ansi = ToAnsi(CutAtEnd(r->body), 1250);
       EXPECT_TRUE(CheckAnswerDigest(ansi));
       // Both checks are needed: the one above shows that a shortened digest is still accepted,
       // this one that it is not the full MD5 of 32 hex digits.
       EXPECT_FALSE(SameDigest(ansi.substr(0, 32), MD5Hex(SkipDigestLine(ansi))));
     }},
    {"datelist short-digest 1", [](auto&) { return DateList(); },
     [](const httplib::Result& r) {
       ASSERT_TRUE(r);
       EXPECT_TRUE(DigestOk(r->body, true));
       EXPECT_NE(r->body.substr(0, 32), MD5Hex(Body(r->body)));
     }},
    {"catalogue refuse 1", [](auto&) { return Catalogue(); },
     [](const httplib::Result& r) {
       ASSERT_TRUE(r);
       // A refusal is a well-formed answer: its digest is right and its body is just "0".
       EXPECT_TRUE(DigestOk(r->body, false));
       EXPECT_EQ(Body(r->body), "0");
     }},
    {"register refuse 1", [](const vq::test::TempFolder& d) { return Registration(d); },
     [](const httplib::Result& r) {
       ASSERT_TRUE(r);
       EXPECT_TRUE(DigestOk(r->body, true));
       EXPECT_EQ(Body(r->body), "0");
     }},
    {"catalogue msg 1", [](auto&) { return Catalogue(); },
     [](const httplib::Result& r) {
       ASSERT_TRUE(r);
       EXPECT_TRUE(DigestOk(r->body, false));
       // Body() has already applied SkipDigestLine once. The catalogue's message is found after a
       // second pass, the file list's after one.
       EXPECT_TRUE(SkipDigestLine(Body(r->body)).starts_with("MSG ")) << r->body;
     }},
    {"filelist msg 1", [](auto&) { return FileList(); },
     [](const httplib::Result& r) {
       ASSERT_TRUE(r);
       EXPECT_TRUE(DigestOk(r->body, true));
       EXPECT_TRUE(Body(r->body).starts_with("MSG "));
     }},
    {"register no-cookie 1", [](const vq::test::TempFolder& d) { return Registration(d); },
     [](const httplib::Result& r) {
       ASSERT_TRUE(r);
       EXPECT_FALSE(r->has_header("Set-Cookie"));
       // The machine values arrive even without the cookie, so a client has to look for the cookie
       // separately.
       EXPECT_TRUE(Body(r->body).starts_with("MainCode;"));
     }},
    {"file empty 1", [](auto&) { return Program(); },
     [](const httplib::Result& r) {
       ASSERT_TRUE(r);
       EXPECT_EQ(r->status, 200);
       // An empty answer still counts as a result with status 200, unlike "drop" and "hangup",
       // where the client gets no result at all.
       EXPECT_TRUE(r->body.empty());
     }},
    {"register empty 1", [](const vq::test::TempFolder& d) { return Registration(d); },
     [](const httplib::Result& r) {
       ASSERT_TRUE(r);
       EXPECT_TRUE(r->body.empty());
       EXPECT_FALSE(r->has_header("Set-Cookie"));
     }},
    {"datelist drop 1", [](auto&) { return DateList(); },
     [](const httplib::Result& r) {
       EXPECT_FALSE(r) << "the connection closed before the answer was whole";
     }},
    {"file drop 1", [](auto&) { return Program(); }, [](const httplib::Result& r) { EXPECT_FALSE(r); }},
    {"catalogue hangup 1", [](auto&) { return Catalogue(); },
     [](const httplib::Result& r) { EXPECT_FALSE(r) << "the connection closed before any answer"; }},
    {"data corrupt 1 1", [](auto&) { return Data(); },
     [](const httplib::Result& r) {
       ASSERT_TRUE(r);
       EXPECT_TRUE(test::EntryReadsClean(r->body, 0));
       // The last number of the rule picks the entry: "corrupt 1 1" damages entry 1 once and
       // leaves entry 0 readable.
       EXPECT_FALSE(test::EntryReadsClean(r->body, 1));
     }},
    {"index corrupt 1 0", [](auto&) { return Index(); },
     [](const httplib::Result& r) {
       ASSERT_TRUE(r);
       EXPECT_FALSE(test::EntryReadsClean(r->body, 0));
     }},
};

// GoogleTest wants unique names of letters, digits and underscores, so "catalogue fail 1" becomes
// "catalogue_fail_1". Two rows with the same rule would clash.
INSTANTIATE_TEST_SUITE_P(EveryKind, StandinFaultKinds, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                           std::string name;
                           for (char ch : std::string(info.param.rule))
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

TEST(StandinFaults, DelayIsRecordedAndCountsCanBeRepeatedOrEndless) {
  StandinFixture service;
  // Both rules act on the first request, which is delayed by 40 ms and fails as well. The second
  // only fails and the third is whole, so a delay does not use up one of the two failures.
  service.SetFaults("catalogue delay 1 40\ncatalogue fail 2\n");
  for (int i = 0; i < 3; ++i) {
    const auto r = PostForm(service, "LstInwUTF.php", Fields({{"c", "c"}}));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body.find("<END>") == std::string::npos, i < 2) << "attempt " << i;
  }
  const auto lines = service.RecordLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("\"delay_ms\":40"), std::string::npos);
  EXPECT_NE(lines[1].find("\"delay_ms\":0"), std::string::npos);

  // Changed while running: read again by the next request.
  service.SetFaults("* refuse *\n");
  // The asterisks stand for any endpoint and for no limit on the count, so two different scripts
  // are refused one after the other.
  for (const char* script : {"LstInwUTF.php", "LstFilesUTF.php"}) {
    const auto r = PostForm(service, script, Fields({{"Beta", "0"}, {"c", "c"}}));
    ASSERT_TRUE(r);
    EXPECT_EQ(Body(r->body), "0") << script;
  }
}

}  // namespace
}  // namespace vq::standin
