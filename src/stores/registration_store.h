#pragma once
// The registration store "reg.db": a small page-encrypted store of name/value
// rows, written afresh before every registration and uploaded with it.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/local_time.h"

namespace vq {

class Machine;
class SqlConnection;

struct RegistrationInput {
  std::string email;         // edtMail
  std::string phone;         // edtTel, already cut before its first "/"
  std::string volumeSerial;  // 8 upper-case hexadecimal digits of the system drive
  std::string dataFolder;    // the Data folder, with its trailing "\"
  std::string diskId;        // the hard-disk serial, "ERR" when unknown
  LocalTime today;
};

// The volume serial of C: (or of the Program Files drive when there is no C:)
// and the trimmed disk serial ("ERR" when unreadable) of the machine.
RegistrationInput MachineRegistrationInput(const Machine& machine, std::string email, std::string phone,
                                           std::string dataFolder, const LocalTime& today);

// The folder the store lives in: temporary folder + "\zv".
std::string RegistrationStoreFolder(const Machine& machine);
// The store file, as the registration opens and uploads it.
std::string RegistrationStorePath(const Machine& machine);

// The thirteen Nazwa/Wart rows in their order of insertion (UTF-8 texts).
std::vector<std::pair<std::string, std::string>> RegistrationRows(const RegistrationInput& input);

// Deletes and rewrites the store, keyed with MD5Hex of the password. Every
// failure is absorbed: the rows that can be written are.
void CreateRegistrationStore(Machine& machine, const RegistrationInput& input,
                             std::string_view regStorePassword);

// Inserts one row into Rejestr, the values bound as parameters; a failure is ignored.
void AddRegistrationRow(SqlConnection& store, std::string_view name, std::string_view value) noexcept;

// The text key of the page-encrypted stores: MD5Hex of the password's ANSI bytes.
std::string StoreKey(std::string_view regStorePassword, int codePage);

}  // namespace vq
