#pragma once
// The service's side of the registration: deciphers the fields, reads the
// uploaded registration store and fills the answer lines of the data set.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "crypto/field_cipher.h"

namespace vq::standin {

using FieldList = std::vector<std::pair<std::string, std::string>>;

struct DecodedRegistration {
  std::string stamp;         // field "12" under the fixed key
  FieldList plainFields;     // every field as deciphered (MAX_FILE_SIZE as sent), in request order
  std::string email;         // field "6" without its final ";"
  std::string volumeSerial;  // field "9" without its final ";"
  std::string diskId;        // field "10" without its final ";"
  std::string machineCode;   // Encrypt(volume serial): what the client keeps as "MainCode"
  bool storeRead = false;
  std::string storeError;
  FieldList storeRows;  // Rejestr (Nazwa, Wart) in NRId order
  bool accepted = false;
  std::string refusal;  // why the answer is "0"
};

// `storeBytes` is the file part "plikuzytkownika", nothing when it was not sent.
// The store opens with the text key MD5Hex(storePassword in the code page).
DecodedRegistration DecodeRegistration(const FieldList& fields, const std::optional<std::string>& storeBytes,
                                       const CipherConfig& cipher, const std::string& storePassword);

// The answer body of an accepted registration: every template line with
// {MainCode}, {Email}, {VolumeSerial}, {DiskId}, {Stamp} and {UserNumber}
// replaced, each line ended by LF CR.
std::string RegistrationAnswerBody(const std::vector<std::string>& templateLines,
                                   const DecodedRegistration& decoded, long userNumber);

}  // namespace vq::standin
