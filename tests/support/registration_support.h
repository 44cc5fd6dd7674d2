#pragma once
// Builds a registration request the way the installer does: fields under the
// request stamp, the stamp under the fixed key, a keyed store as the file part.
#include <filesystem>
#include <string>

#include "common/code_page.h"
#include "crypto/field_cipher.h"
#include "registration.h"
#include "stores/registration_store.h"
#include "stores/sql_connection.h"

namespace vq::standin::test {

inline FieldList ClientRegistrationFields(const CipherConfig& cipher, const std::string& stamp,
                                          const std::string& email, const std::string& serial) {
  FieldList f;
  f.emplace_back("MAX_FILE_SIZE", "100000");
  const std::pair<const char*, std::string> plain[] = {
      {"5", "pl-PL Polska;"},      {"2", "zł;"},        {"6", email + ";"}, {"3", "yyyy-MM-dd;"},
      {"4", "00-11-22-33-44-55;"}, {"7", ";"},          {"1", ";"},         {"11", "8_2_0;"},
      {"8", "vantiqo;"},           {"9", serial + ";"}, {"10", "WD-123;"}};
  for (const auto& [name, text] : plain) f.emplace_back(name, EncryptBY(text, stamp, cipher));
  f.emplace_back("12", Encrypt(stamp, cipher));
  return f;
}

// A keyed registration store with the given e-mail row, as a host file.
inline void WriteClientStore(const std::filesystem::path& path, const std::string& password, int codePage,
                             const std::string& email) {
  SqlOpenOptions o;
  o.key = StoreKey(password, codePage);
  SqlConnection store = SqlConnection::Open(path, o);
  store.Execute(
      "CREATE TABLE IF NOT EXISTS Rejestr ([NRId] INTEGER PRIMARY KEY, [Nazwa] varchar(20) NOT NULL DEFAULT "
      "'', "
      "[Wart] varchar(30) NOT NULL DEFAULT '')");
  AddRegistrationRow(store, "EMAIL", ToAnsi(email, codePage));
  AddRegistrationRow(store, "HDD_Serial", "1A2B3C4D");
}

}  // namespace vq::standin::test
