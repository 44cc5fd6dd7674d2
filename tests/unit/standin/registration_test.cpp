/*
 * Builds registration fields and a client store with the test helpers, runs them through
 * DecodeRegistration, and checks both the deciphered values and the refusals. The fixture holds
 * one cipher configuration that the helpers and the decoder share, so a refusal comes from the one
 * thing a case changes: a key, a password or the store itself. The last test skips decoding and
 * fills a DecodedRegistration by hand to check the answer text alone.
 */
#include "registration.h"

#include <gtest/gtest.h>

#include "common/settings.h"
#include "dataset.h"
#include "registration_support.h"
#include "temp_folder.h"

namespace vq::standin {
namespace {

class StandinRegistration : public ::testing::Test {
 protected:
  Settings settings = Settings::Defaults();
  CipherConfig cipher{settings.fieldCipherKey, settings.fieldCipherIV, 1250};
  vq::test::TempFolder dir;

  std::string Store(const std::string& password, const std::string& email) {
    // The counter gives each store its own file name, since one test may write several into the
    // same folder.
    const auto path = dir.path() / ("reg-" + std::to_string(++stores_) + ".db");
    test::WriteClientStore(path, password, cipher.codePage, email);
    return *ReadWholeFile(path);
  }

 private:
  int stores_ = 0;
};

TEST_F(StandinRegistration, DeciphersEveryFieldAndReadsTheStore) {
  const auto fields =
      test::ClientRegistrationFields(cipher, "20240131235959", "jan.łoś@example.pl", "1A2B3C4D");
  const DecodedRegistration d = DecodeRegistration(
      fields, Store(settings.regStorePassword, "jan.łoś@example.pl"), cipher, settings.regStorePassword);
  EXPECT_TRUE(d.accepted) << d.refusal;
  EXPECT_EQ(d.stamp, "20240131235959");
  EXPECT_EQ(d.email, "jan.łoś@example.pl");
  EXPECT_EQ(d.volumeSerial, "1A2B3C4D");
  EXPECT_EQ(d.diskId, "WD-123");
  // The machine code equals the volume serial enciphered with the shared configuration, so it is
  // recomputed here instead of written out.
  EXPECT_EQ(d.machineCode, Encrypt("1A2B3C4D", cipher));
  ASSERT_EQ(d.plainFields.size(), 13u);
  EXPECT_EQ(d.plainFields[0], (std::pair<std::string, std::string>{"MAX_FILE_SIZE", "100000"}));
  EXPECT_EQ(d.plainFields[1], (std::pair<std::string, std::string>{"5", "pl-PL Polska;"}));
  EXPECT_EQ(d.plainFields[2].second, "zł;");
  ASSERT_TRUE(d.storeRead) << d.storeError;
  ASSERT_EQ(d.storeRows.size(), 2u);
  EXPECT_EQ(d.storeRows[0], (std::pair<std::string, std::string>{"EMAIL", "jan.łoś@example.pl"}));
}

TEST_F(StandinRegistration, RefusesWhatItCannotDecode) {
  const auto good = test::ClientRegistrationFields(cipher, "20240131235959", "a@b.pl", "1A2B3C4D");
  auto stampUnderOtherKey = good;
  // The stamp is the last field, so back() replaces it alone and leaves the others decipherable.
  stampUnderOtherKey.back().second = EncryptBY("20240131235959", "other", cipher);
  struct Case {
    const char* what;
    FieldList fields;
    std::optional<std::string> store;
  };
  const Case cases[] = {
      {"stamp not deciphered", stampUnderOtherKey, Store(settings.regStorePassword, "a@b.pl")},
      {"no store", good, std::nullopt},
      {"store under another password", good, Store("another password", "a@b.pl")},
      {"store not a database", good, std::string(4096, 'z')},
  };
  for (const Case& c : cases) {
    const DecodedRegistration d = DecodeRegistration(c.fields, c.store, cipher, settings.regStorePassword);
    EXPECT_FALSE(d.accepted) << c.what;
    EXPECT_FALSE(d.refusal.empty()) << c.what;
  }
}

TEST_F(StandinRegistration, AnswerLinesFillTheTemplate) {
  DecodedRegistration d;
  d.machineCode = "CODE==";
  d.email = "a@b.pl";
  d.volumeSerial = "1A2B3C4D";
  d.stamp = "20240101000000";
  d.diskId = "ERR";
  // Each line, the last included, ends in \n\r in that order, and several placeholders in one line
  // are all replaced.
  EXPECT_EQ(RegistrationAnswerBody({"MainCode;{MainCode}", "EMAIL;{Email}", "PUNU;{UserNumber}",
                                    "X;{VolumeSerial}/{DiskId}/{Stamp}"},
                                   d, 1001),
            "MainCode;CODE==\n\rEMAIL;a@b.pl\n\rPUNU;1001\n\rX;1A2B3C4D/ERR/20240101000000\n\r");
}

}  // namespace
}  // namespace vq::standin
