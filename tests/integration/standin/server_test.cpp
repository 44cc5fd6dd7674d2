// Every answer form of the stand-in service, checked with the product's own
// envelope code and a plain HTTP client.
#include <gtest/gtest.h>

#include <thread>

#include "archive/archive.h"
#include "client.h"
#include "common/code_page.h"
#include "common/settings.h"
#include "crypto/digest.h"
#include "crypto/field_cipher.h"
#include "dataset.h"
#include "eventually.h"
#include "net/answer_envelope.h"
#include "registration_support.h"
#include "temp_folder.h"

namespace vq::standin {
namespace {

using test::Fields;
using test::PostForm;

// GoogleTest builds a new fixture object for each test, so no test sees records or changed data
// files that another test left in its service.
class StandinService : public ::testing::Test {
 protected:
  StandinFixture service;
  Settings settings = Settings::FromEnvironment();
  // Must stay declared below settings: members are initialised in declaration order, and the key
  // and IV are read from settings here. 1250 is the ANSI code page that the digest checks below
  // also use.
  CipherConfig cipher{settings.fieldCipherKey, settings.fieldCipherIV, 1250};

  // Gives the newest line of the service's request record. An empty record gives an empty string,
  // so a Contains check on it fails instead of back() being called on an empty vector.
  std::string LastRecord() {
    const auto lines = service.RecordLines();
    return lines.empty() ? std::string() : lines.back();
  }
};

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST_F(StandinService, CatalogueIsEnvelopedAndDigestedOverUtf8) {
  const auto res = PostForm(service, "LstInwUTF.php", Fields({{"c", "c"}}));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  ASSERT_TRUE(res->body.ends_with("<END>"));
  // text and the pieces cut from it are views, so res has to stay alive while they are used.
  const std::string_view text = CutAtEnd(res->body);
  EXPECT_TRUE(CheckAnswerDigest(text));
  // The display names hold Polish letters: the ANSI bytes give another digest.
  EXPECT_FALSE(CheckAnswerDigest(ToAnsi(text, 1250)));
  // The digest line is 34 characters long: 32 hex digits of the MD5 and the two-character ending,
  // LF before CR. The digest covers what follows that line, not the line itself.
  EXPECT_EQ(text.substr(0, 34), MD5Hex(SkipDigestLine(text)) + "\n\r");

  // Two lines go before the rows: the digest line, then the catalogue's header line.
  const std::string_view afterHeader = SkipDigestLine(SkipDigestLine(text));
  const SplitRows rows = SplitAnswerRows(afterHeader);
  EXPECT_TRUE(rows.completeRow);
  const auto lines = ReadLines(service.dataDir() / layout::kCatalogue);
  // The header line is no longer among the rows, so a catalogue file of 5 lines must give 4 rows.
  ASSERT_EQ(rows.rows.size(), lines->size() - 1);
  for (const AnswerRow& row : rows.rows) EXPECT_EQ(row.size(), 15u);
  EXPECT_EQ(rows.rows[1][9], "Fundusze dłużne 1");
}

TEST_F(StandinService, FileListIsDigestedOverTheAnsiCodePage) {
  auto lines = ReadLines(service.dataDir() / layout::kFileList);
  // The added row brings in Polish letters. With plain ASCII rows the UTF-8 and ANSI bytes would
  // be equal, and the check below that the UTF-8 digest does not match would fail. The file
  // changes while the service already exists, so the answer must reflect the file as it is at the
  // request.
  WriteWholeFile(service.dataDir() / layout::kFileList,
                 "Pomoc\\Zażółć.txt;0;dane.zip;0;\n" + lines->front() + "\n");
  const auto res = PostForm(service, "LstFilesUTF.php", Fields({{"Beta", "0"}, {"c", "c"}}));
  ASSERT_TRUE(res);
  const std::string_view text = CutAtEnd(res->body);
  EXPECT_TRUE(CheckAnswerDigest(ToAnsi(text, 1250)));
  EXPECT_FALSE(CheckAnswerDigest(text));
  const SplitRows rows = SplitAnswerRows(SkipDigestLine(text));
  ASSERT_EQ(rows.rows.size(), 2u);
  // The semicolon that ends the line closes the fourth field and does not open an empty fifth one.
  EXPECT_EQ(rows.rows[0], (AnswerRow{"Pomoc\\Zażółć.txt", "0", "dane.zip", "0"}));
  EXPECT_EQ(rows.rows[1].size(), 4u);
}

TEST_F(StandinService, ProgramArchiveIsServedByItsNameBeforeTheDot) {
  const auto rows = ReadLines(service.dataDir() / layout::kFileList);
  const auto first = RowFields(rows->front());  // vantiqo.exe in vantiqo.zip
  const auto res = PostForm(service, "get_zip.php",
                            Fields({{"ID", "NRID"}, {"DISKID", "WD-1"}, {"FILE", "vantiqo"}, {"c", "c"}}));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "application/zip");
  // The list row carries two digests: field 3 is the MD5 of the zip exactly as sent, field 1 that
  // of the program unpacked from it.
  EXPECT_EQ(MD5Hex(res->body), first[3]);
  EXPECT_EQ(MD5Hex(*ReadArchiveEntry(res->body, "vantiqo.exe")), first[1]);

  // An empty name, an unknown name and one that climbs to the parent folder must all get the same
  // 404 without a body.
  for (const char* file : {"", "nothing", "../dataset"}) {
    const auto missing = PostForm(service, "get_zip.php", Fields({{"FILE", file}, {"c", "c"}}));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404) << file;
    EXPECT_TRUE(missing->body.empty());
  }
}

TEST_F(StandinService, IndexIsAZipWhoseFirstEntryHoldsTheEnvelopedRows) {
  const auto res = PostForm(service, "LstIdxZIP.php", Fields({{"GRP", "Akcje"}, {"c", "c"}}));
  ASSERT_TRUE(res);
  std::string entry;
  // The envelope lies inside the zip here, so the end mark and the digest are checked on the
  // unpacked entry and not on the response body.
  ASSERT_TRUE(test::EntryReadsClean(res->body, 0, &entry));
  ASSERT_TRUE(entry.ends_with("<END>"));
  const std::string_view text = CutAtEnd(entry);
  EXPECT_TRUE(CheckAnswerDigest(text));
  const SplitRows rows = SplitAnswerRows(SkipDigestLine(text));
  // The index has no header line: each line of the group's file comes back as a row, and only the
  // digest line is skipped.
  EXPECT_EQ(rows.rows.size(), ReadLines(IndexFile(service.dataDir(), "Akcje"))->size());
  for (const AnswerRow& row : rows.rows) {
    ASSERT_EQ(row.size(), 30u);
    EXPECT_EQ(row[1], "Akcje");
  }
  const auto missing = PostForm(service, "LstIdxZIP.php", Fields({{"GRP", "NoSuchGroup"}, {"c", "c"}}));
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
}

TEST_F(StandinService, DateListLinesEndWithCrLf) {
  const auto res = PostForm(service, "get_dat.php", Fields({{"KAT", "PL_Fund_01"}, {"FL", "0"}, {"c", "c"}}));
  ASSERT_TRUE(res);
  const std::string_view text = CutAtEnd(res->body);
  EXPECT_TRUE(CheckAnswerDigest(ToAnsi(text, 1250)));
  const std::string_view body = SkipDigestLine(text);
  EXPECT_TRUE(body.starts_with("2019-12-31\r\n2019-12-30\r\n")) << body;
  EXPECT_TRUE(body.ends_with(";\r\n"));
  // Rows ending in LF CR, as the digest line does, would show up here. So would an empty line
  // between two rows, because \r\n\r\n contains \n\r.
  EXPECT_EQ(body.find("\n\r"), std::string_view::npos);
}

TEST_F(StandinService, DataArchiveIsTheGroupArchiveWithoutEnvelope) {
  const auto res = PostForm(service, "get_zip_dane_pro.php",
                            Fields({{"a", "1"}, {"FILE", "full"}, {"DIR", "NC"}, {"c", "c"}}));
  ASSERT_TRUE(res);
  // The body must equal the stored file byte for byte, with no digest line or end mark around it.
  EXPECT_EQ(res->body, ReadWholeFile(DataArchiveFile(service.dataDir(), "NC")));
  const auto names = ListArchiveEntries(res->body);
  ASSERT_TRUE(names && !names->empty());
  // A record takes 22 bytes, a 2-byte day index and five 4-byte values, so an entry with 3 records
  // is 66 bytes long. A remainder would mean a cut or padded record.
  EXPECT_EQ(ReadArchiveEntry(res->body, names->front())->size() % 22, 0u);
  EXPECT_TRUE(Contains(LastRecord(), R"("fields":[{"name":"a","value":"1"},{"name":"FILE","value":"full"},)"
                                     R"({"name":"DIR","value":"NC"},{"name":"c","value":"c"}])"));
}

TEST_F(StandinService, RegistrationIsDecipheredItsStoreReadAndACookieSet) {
  vq::test::TempFolder dir;
  // The store is written with the password from the same settings and holds the same e-mail
  // address as the form fields, so both sources agree when the service reads them.
  test::WriteClientStore(dir.path() / "reg.db", settings.regStorePassword, 1250, "ewa@example.pl");
  auto items = httplib::MultipartFormDataItems{};
  for (const auto& [name, value] :
       test::ClientRegistrationFields(cipher, "20240229101500", "ewa@example.pl", "00C0FFEE"))
    items.push_back({name, value, "", ""});
  items.push_back({"plikuzytkownika", *ReadWholeFile(dir.path() / "reg.db"), "reg.db", "image/gif"});

  const auto res = PostForm(service, "install_vq.php", items);
  ASSERT_TRUE(res);
  const std::string cookie = res->get_header_value("Set-Cookie");
  EXPECT_TRUE(cookie.starts_with("VQSESSION=")) << cookie;
  const std::string_view text = CutAtEnd(res->body);
  EXPECT_TRUE(CheckAnswerDigest(ToAnsi(text, 1250)));
  // The code sent back is the serial from the form, enciphered again. Comparing it as text works
  // because the same key, IV and input give the same result.
  EXPECT_EQ(SkipDigestLine(text),
            "MainCode;" + Encrypt("00C0FFEE", cipher) + "\n\rEMAIL;ewa@example.pl\n\rPUNU;1001\n\r");

  const std::string record = LastRecord();
  EXPECT_TRUE(Contains(record, R"("stamp":"20240229101500")"));
  EXPECT_TRUE(Contains(record, R"(["6","ewa@example.pl;"])"));
  // These rows can only come from the uploaded store, so they show that the service opened it and
  // did not merely keep the file.
  EXPECT_TRUE(Contains(record, R"("rows":[["EMAIL","ewa@example.pl"],["HDD_Serial","1A2B3C4D"]])"));
  EXPECT_TRUE(Contains(record, R"("accepted":true)"));
  EXPECT_TRUE(
      Contains(record, R"({"name":"plikuzytkownika","filename":"reg.db","content_type":"image/gif")"));

  // The cookie comes back with the next request and is recorded.
  const std::string pair = cookie.substr(0, cookie.find(';'));
  ASSERT_TRUE(PostForm(service, "LstInwUTF.php", Fields({{"c", "c"}}), {{"Cookie", pair}}));
  // "VQSESSION=" has 10 characters, so substr(10) leaves the bare cookie value.
  EXPECT_TRUE(Contains(LastRecord(), R"("cookies":{"VQSESSION":")" + pair.substr(10) + "\"}"));
}

TEST_F(StandinService, RegistrationWithAnUnreadableStoreIsRefused) {
  auto items = httplib::MultipartFormDataItems{};
  for (const auto& [name, value] :
       test::ClientRegistrationFields(cipher, "20240229101500", "a@b.pl", "00C0FFEE"))
    items.push_back({name, value, "", ""});
  // The form fields are built as in the accepted registration; the store's content is what makes
  // this one fail.
  items.push_back({"plikuzytkownika", "not a store", "reg.db", "image/gif"});
  const auto res = PostForm(service, "install_vq.php", items);
  ASSERT_TRUE(res);
  const std::string_view text = CutAtEnd(res->body);
  EXPECT_TRUE(CheckAnswerDigest(ToAnsi(text, 1250)));
  // A refusal still comes in the envelope with a valid digest, but its content is a lone 0 without
  // a line ending.
  EXPECT_EQ(SkipDigestLine(text), "0");
  EXPECT_TRUE(Contains(LastRecord(), R"("accepted":false)"));
}

TEST_F(StandinService, ProxyStyleTargetsReachTheSameRoutes) {
  // The host name is never looked up, since the connection goes to the proxy address. It only
  // appears in the request line, which carries a full URL when a proxy is set.
  httplib::Client client("vantiqo.example", 80);
  client.set_proxy("127.0.0.1", service.port());
  const auto res = client.Post("/Mody/VQ/LstInwUTF.php", Fields({{"c", "c"}}));
  ASSERT_TRUE(res);
  EXPECT_TRUE(CheckAnswerDigest(CutAtEnd(res->body)));
  EXPECT_TRUE(Contains(LastRecord(), R"("path":"http://vantiqo.example)"));
}

// The controls of a service that several tests share in turn: a reset waits
// for the answer still in progress, then empties the record and the fault file
// and lets spent rules apply again; a service without them refuses both.
TEST_F(StandinService, ResetMakesASharedServiceLookFresh) {
  vq::test::TempFolder files("vq-control");
  ServerOptions options;
  // The data folder is shared with the fixture's service, while the record and fault files are
  // separate, so the reset below leaves the fixture's record alone.
  options.dataDir = service.dataDir();
  options.recordFile = files / "record.jsonl";
  options.faultFile = files / "faults.txt";
  options.control = true;
  StandinServer shared(options);
  shared.Start();
  httplib::Client client("127.0.0.1", shared.port());
  // The reset call blocks until the delayed answer is done, so the client must be willing to wait
  // longer than that delay.
  client.set_read_timeout(30, 0);
  const auto catalogue = [&] { return client.Post("/Mody/VQ/LstInwUTF.php", Fields({{"c", "c"}})); };
  // A record file that does not exist counts as an empty record.
  const auto recordLines = [&] { return ReadLines(options.recordFile).value_or(std::vector<std::string>{}); };

  // The rule covers one answer: the first catalogue lacks its end mark, the second is whole again.
  WriteWholeFile(options.faultFile, "catalogue fail 1\n");
  const auto failed = catalogue();
  ASSERT_TRUE(failed);
  EXPECT_FALSE(failed->body.ends_with("<END>"));
  EXPECT_TRUE(catalogue()->body.ends_with("<END>")) << "the rule is spent";

  WriteWholeFile(options.faultFile, "catalogue delay 1 1500\n");
  // The delayed request needs a client and thread of its own, because the main client has to query
  // and reset the service meanwhile.
  std::thread late([&] {
    httplib::Client other("127.0.0.1", shared.port());
    other.set_read_timeout(30, 0);
    other.Post("/Mody/VQ/LstInwUTF.php", Fields({{"c", "c"}}));
  });
  // Without this wait the reset could arrive before the delayed request and would have nothing to
  // wait for.
  ASSERT_TRUE(vq::test::Eventually([&] { return shared.RequestsInFlight() == 1; }));
  const auto inFlight = client.Get("/standin/in-flight");
  ASSERT_TRUE(inFlight);
  EXPECT_EQ(inFlight->body, "1") << "a client in another process sees the request hang";
  const auto reset = client.Post("/standin/reset");
  late.join();
  ASSERT_TRUE(reset);
  EXPECT_EQ(reset->status, 200);
  EXPECT_EQ(shared.RequestsInFlight(), 0);
  EXPECT_EQ(client.Get("/standin/in-flight")->body, "0");
  EXPECT_TRUE(recordLines().empty()) << "the late answer was recorded after the reset";
  // The fault file must still exist and be empty; a missing one would read as "?" and fail.
  EXPECT_EQ(ReadWholeFile(options.faultFile).value_or("?"), "");

  WriteWholeFile(options.faultFile, "catalogue fail 1\n");
  EXPECT_FALSE(catalogue()->body.ends_with("<END>")) << "the rule spent before the reset applies again";
  EXPECT_TRUE(catalogue()->body.ends_with("<END>"));
  // Exactly the two catalogue requests since the reset are recorded; the in-flight query between
  // them and the reset leaves no line.
  EXPECT_EQ(recordLines().size(), 2u);
  const auto settle = client.Get("/standin/settle");
  ASSERT_TRUE(settle);
  EXPECT_EQ(settle->status, 200);

  httplib::Client plain("127.0.0.1", service.port());
  EXPECT_EQ(plain.Post("/standin/reset")->status, 404);
  EXPECT_EQ(plain.Get("/standin/settle")->status, 404);
  EXPECT_EQ(plain.Get("/standin/in-flight")->status, 404);
}

}  // namespace
}  // namespace vq::standin
