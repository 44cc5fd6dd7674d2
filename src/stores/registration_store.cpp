/*
 * Gathers the machine and user values into one input, turns them into a fixed list of name/value
 * rows and writes these to a freshly made keyed store. CreateRegistrationStore drives the
 * sequence: folder, removal of the old file, opening with the key, table, rows, commit. Texts stay
 * UTF-8 until the moment they are stored or hashed, when they are converted to the machine's ANSI
 * code page.
 */
#include "stores/registration_store.h"

#include "common/code_page.h"
#include "crypto/digest.h"
#include "platform/machine.h"
#include "stores/sql_connection.h"
#include "stores/step_transaction.h"
#include "stores/store_operations.h"
#include "system/machine_ids.h"

namespace vq {

RegistrationInput MachineRegistrationInput(const Machine& machine, std::string email, std::string phone,
                                           std::string dataFolder, const LocalTime& today) {
  RegistrationInput input;
  input.email = std::move(email);
  input.phone = std::move(phone);
  input.dataFolder = std::move(dataFolder);
  input.today = today;
  input.volumeSerial = SystemVolumeSerial(machine);
  input.diskId = Nrseryjny(machine);
  return input;
}

std::string RegistrationStoreFolder(const Machine& machine) { return machine.TempPath() + "\\zv"; }

// The folder part differs from RegistrationStoreFolder only in letter case, so both name one
// folder where case does not count. A change to one must be made in the other.
std::string RegistrationStorePath(const Machine& machine) { return machine.TempPath() + "\\zV\\reg.db"; }

std::vector<std::pair<std::string, std::string>> RegistrationRows(const RegistrationInput& input) {
  // Six rows carry a value: EMAIL, PUNU, ID_CRC, HDD_Serial, KatalogData and DiskID. The rest are
  // written empty so that the set of names and its order stay fixed. ID_CRC depends on the date
  // alone, not on the user or the machine.
  return {{"EMAIL", input.email},
          {"PUNU", input.phone},
          {"Telefon", ""},
          {"AdrKoresp", ""},
          {"NIP", ""},
          {"Adres", ""},
          {"Firma", ""},
          {"Miasto", ""},
          {"ID_CRC", MD5Hex("ImieNazw" + IsoDateText(input.today))},
          {"Z Nazw", ""},
          {"HDD_Serial", input.volumeSerial},
          {"KatalogData", input.dataFolder},
          {"DiskID", input.diskId}};
}

std::string StoreKey(std::string_view regStorePassword, int codePage) {
  // The digest is taken over ANSI bytes, so a password with letters outside ASCII can give another
  // key under another code page.
  return MD5Hex(ToAnsi(regStorePassword, codePage));
}

void AddRegistrationRow(SqlConnection& store, std::string_view name, std::string_view value) noexcept {
  try {
    ExecSql(store, "INSERT INTO Rejestr ([Nazwa], [Wart]) VALUES (?, ?)",
            {std::string(name), std::string(value)});
  } catch (...) {
    // Copying the values can only fail for want of memory; the row is skipped.
  }
}

void CreateRegistrationStore(Machine& machine, const RegistrationInput& input,
                             std::string_view regStorePassword) {
  try {
    const std::string folder = RegistrationStoreFolder(machine);
    if (!machine.FolderExists(folder)) machine.CreateFolder(folder);
    const std::string path = RegistrationStorePath(machine);
    if (machine.FileExists(path) && !machine.RemoveFile(path)) {
      // A read-only copy would otherwise gain a second set of rows.
      machine.SetAttributes(path, kAttrNormal);
      machine.RemoveFile(path);
    }

    const int codePage = machine.AnsiCodePage();
    // Declared outside the inner try so that the connection outlives it, and before the
    // transaction, which is therefore destroyed first.
    SqlConnection store;
    try {
      SqlOpenOptions options;
      options.key = StoreKey(regStorePassword, codePage);
      options.proveReadable = false;  // a file that could not be deleted shows below
      store = SqlConnection::Open(machine.HostPath(path), options);
    } catch (const std::exception&) {
      return;  // no file, so no rows to attempt
    }
    StepTransaction transaction(store, nullptr);  // the rows written stay whatever fails
    ExecSql(store,
            "CREATE TABLE IF NOT EXISTS Rejestr ([NRId] INTEGER PRIMARY KEY,"
            "[Nazwa] varchar(20) NOT NULL default \"\",[Wart] varchar(30) NOT NULL default \"\")");
    for (const auto& [name, value] : RegistrationRows(input)) {
      // Both texts are stored as ANSI bytes, so a reader must decode them with the same code page.
      // A row that fails is skipped and the loop goes on.
      AddRegistrationRow(store, ToAnsi(name, codePage), ToAnsi(value, codePage));
    }
    transaction.Commit();
  } catch (const std::exception&) {
    // The registration uploads whatever file exists.
  }
}

}  // namespace vq
