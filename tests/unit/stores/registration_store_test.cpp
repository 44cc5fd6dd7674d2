/*
 * Runs the registration store against a temporary machine: the input is gathered from the
 * machine's profile, written to an SQLite file under a password-derived key, then read back
 * through a separate connection. The tests pin the thirteen rows and their order, the key and code
 * page, the day-dependent hash, and the replacement of an earlier file. Nearly every test first
 * builds a RegistrationInput, passes it to CreateRegistrationStore, and checks the file at its
 * host path with ReadRows.
 */
#include "stores/registration_store.h"

#include <gtest/gtest.h>

#include "crypto/digest.h"
#include "stores/sql_connection.h"
#include "temp_machine.h"

namespace vq {
namespace {

const char* const kPassword = "k!@w72QM8hyn3@*9tb*!+*+pxwQHbnm";

// Opens the file with the given key and returns its name and value pairs in NRId order, so a
// comparison also checks the order of writing. A wrong key or a missing file surfaces as SqlError
// from here.
std::vector<std::pair<std::string, std::string>> ReadRows(const std::filesystem::path& file,
                                                          const std::string& key) {
  SqlOpenOptions options;
  // Without this a wrong path would produce a new empty database instead of a failure to open.
  options.create = false;
  options.key = key;
  SqlConnection db = SqlConnection::Open(file, options);
  SqlStatement q(db, "SELECT Nazwa, Wart FROM Rejestr ORDER BY NRId");
  std::vector<std::pair<std::string, std::string>> rows;
  while (q.Step()) rows.emplace_back(q.ColumnText(0), q.ColumnText(1));
  return rows;
}

class RegistrationStore : public ::testing::Test {
 protected:
  // Options for opening an existing file with no key at all, as opposed to a wrong one.
  SqlOpenOptions NoKey() {
    SqlOpenOptions o;
    o.create = false;
    return o;
  }
  test::TempMachine box{test::PaddedSerialProfile()};
  // Refers into box, so box has to stay declared before it.
  Machine& machine = box.get();
  const LocalTime day{2024, 3, 9};
};

TEST_F(RegistrationStore, InputComesFromTheMachine) {
  const RegistrationInput input =
      MachineRegistrationInput(machine, "a@b.pl", "123", "C:\\ProgramData\\vantiqo\\Data\\", day);
  EXPECT_EQ(input.volumeSerial, "0A1B2C3D");
  EXPECT_EQ(input.diskId, "WD-STORES01");

  auto profile = test::PaddedSerialProfile();
  // With no disk serial in the profile the disk id falls back to the literal ERR.
  profile.diskSerial.reset();
  ASSERT_TRUE(box.get().SetProfile(profile));
  EXPECT_EQ(MachineRegistrationInput(machine, "", "", "", day).diskId, "ERR");
}

TEST_F(RegistrationStore, WrittenAfreshKeyedWithThirteenRows) {
  const RegistrationInput input = MachineRegistrationInput(machine, "Zo\xC5\xBC\"ka;@b.pl", "123",
                                                           "C:\\ProgramData\\vantiqo\\Data\\", day);
  CreateRegistrationStore(machine, input, kPassword);
  CreateRegistrationStore(machine, input, kPassword);  // the second run replaces the first

  EXPECT_TRUE(machine.FolderExists(RegistrationStoreFolder(machine)));
  const auto file = machine.HostPath(RegistrationStorePath(machine));
  const std::string key = MD5Hex(kPassword);
  // The password is plain ASCII, so its code page 1250 bytes are the same and both digests agree.
  EXPECT_EQ(StoreKey(kPassword, 1250), key);
  const auto rows = ReadRows(file, key);
  // The address goes in as UTF-8, where C5 BC is one letter, and is stored as the single byte BF.
  // The quote and the semicolon pass through unchanged.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"EMAIL", "Zo\xBF\"ka;@b.pl"},  // stored in code page 1250
      {"PUNU", "123"},
      {"Telefon", ""},
      {"AdrKoresp", ""},
      {"NIP", ""},
      {"Adres", ""},
      {"Firma", ""},
      {"Miasto", ""},
      {"ID_CRC", MD5Hex("ImieNazw2024-03-09")},
      {"Z Nazw", ""},
      {"HDD_Serial", "0A1B2C3D"},
      {"KatalogData", "C:\\ProgramData\\vantiqo\\Data\\"},
      {"DiskID", "WD-STORES01"}};
  EXPECT_EQ(rows, expected);

  EXPECT_THROW(SqlConnection::Open(file, NoKey()), SqlError);
  EXPECT_THROW(ReadRows(file, MD5Hex("another password")), SqlError);
}

TEST_F(RegistrationStore, ReadOnlyEarlierStoreIsStillReplaced) {
  const RegistrationInput input = MachineRegistrationInput(machine, "a@b.pl", "", "", day);
  CreateRegistrationStore(machine, input, kPassword);
  // Asserted, because without the attribute the second write would prove nothing about read-only
  // files.
  ASSERT_TRUE(machine.SetAttributes(RegistrationStorePath(machine), kAttrReadOnly));
  CreateRegistrationStore(machine, input, kPassword);
  EXPECT_EQ(ReadRows(machine.HostPath(RegistrationStorePath(machine)), MD5Hex(kPassword)).size(), 13u);
}

TEST_F(RegistrationStore, IdCrcFollowsTheCalendarDay) {
  RegistrationInput input;
  input.today = day;
  // Row 8, counting from zero, is ID_CRC. Its value hashes fixed text followed by the date, so
  // 2024-03-09 and 2024-03-10 give different digests of 32 hex digits each.
  const auto first = RegistrationRows(input)[8];
  EXPECT_EQ(first.first, "ID_CRC");
  EXPECT_EQ(RegistrationRows(input)[8], first);
  input.today.day = 10;
  EXPECT_NE(RegistrationRows(input)[8].second, first.second);
  EXPECT_EQ(RegistrationRows(input)[8].second.size(), 32u);
}

TEST_F(RegistrationStore, LongValuesAreStoredWhole) {
  RegistrationInput input =
      MachineRegistrationInput(machine, "a@b.pl", "", std::string(300, 'D') + "\\", day);
  CreateRegistrationStore(machine, input, kPassword);
  const auto rows = ReadRows(machine.HostPath(RegistrationStorePath(machine)), MD5Hex(kPassword));
  ASSERT_EQ(rows.size(), 13u);
  // Row 11 is KatalogData: 300 letters plus the closing backslash make 301.
  EXPECT_EQ(rows[11].second.size(), 301u);
}

TEST_F(RegistrationStore, ExistingFolderOfOtherCaseIsReused) {
  ASSERT_TRUE(machine.CreateFolder(machine.TempPath() + "ZV"));
  CreateRegistrationStore(machine, MachineRegistrationInput(machine, "x@y.z", "", "", day), kPassword);
  const auto listing = machine.ListFolder(machine.TempPath());
  // One entry still named ZV shows that the store went into the existing folder and that no second
  // folder appeared beside it.
  ASSERT_EQ(listing.size(), 1u);
  EXPECT_EQ(listing[0].name, "ZV");
  EXPECT_TRUE(machine.FileExists(machine.TempPath() + "ZV\\reg.db"));
}

}  // namespace
}  // namespace vq
