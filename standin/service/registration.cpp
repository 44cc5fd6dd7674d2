#include "registration.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "common/code_page.h"
#include "common/text.h"
#include "crypto/digest.h"
#include "dataset.h"
#include "stores/registration_store.h"
#include "stores/sql_connection.h"

namespace vq::standin {

namespace fs = std::filesystem;

namespace {

std::string WithoutFinalSemicolon(std::string text) {
  if (!text.empty() && text.back() == ';') text.pop_back();
  return text;
}

bool IsStamp(const std::string& text) {
  if (text.size() != 14) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// A private temporary copy of the upload, removed when it goes out of scope.
class TempCopy {
 public:
  explicit TempCopy(const std::string& bytes) {
    std::string pattern = (fs::temp_directory_path() / "vq-standin-reg-XXXXXX").string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return;
    std::size_t done = 0;
    while (done < bytes.size()) {
      const auto n = write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    close(fd);
    path_ = pattern;
    ok_ = done == bytes.size();
  }
  ~TempCopy() {
    std::error_code ec;
    if (!path_.empty()) fs::remove(path_, ec);
  }
  TempCopy(const TempCopy&) = delete;
  TempCopy& operator=(const TempCopy&) = delete;
  bool ok() const { return ok_; }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  bool ok_ = false;
};

void ReadStore(const std::string& bytes, const CipherConfig& cipher, const std::string& password,
               DecodedRegistration& out) {
  TempCopy copy(bytes);
  if (!copy.ok()) {
    out.storeError = "cannot keep the upload";
    return;
  }
  try {
    SqlOpenOptions options;
    options.create = false;
    options.readOnly = true;
    options.key = StoreKey(password, cipher.codePage);
    SqlConnection store = SqlConnection::Open(copy.path(), options);
    SqlStatement rows(store, "SELECT Nazwa, Wart FROM Rejestr ORDER BY NRId");
    while (rows.Step())
      out.storeRows.emplace_back(FromAnsi(rows.ColumnText(0), cipher.codePage),
                                 FromAnsi(rows.ColumnText(1), cipher.codePage));
    out.storeRead = true;
  } catch (const SqlError& e) {
    out.storeError = e.what();
  }
}

}  // namespace

DecodedRegistration DecodeRegistration(const FieldList& fields, const std::optional<std::string>& storeBytes,
                                       const CipherConfig& cipher, const std::string& storePassword) {
  DecodedRegistration out;
  for (const auto& [name, value] : fields)
    if (name == "12") out.stamp = Decrypt(value, cipher);
  for (const auto& [name, value] : fields) {
    std::string plain;
    if (name == "12")
      plain = out.stamp;
    else if (name == "MAX_FILE_SIZE")
      plain = value;
    else
      plain = DecryptBY(value, out.stamp, cipher);
    if (name == "6") out.email = WithoutFinalSemicolon(plain);
    if (name == "9") out.volumeSerial = WithoutFinalSemicolon(plain);
    if (name == "10") out.diskId = WithoutFinalSemicolon(plain);
    out.plainFields.emplace_back(name, std::move(plain));
  }
  if (!out.volumeSerial.empty()) out.machineCode = Encrypt(out.volumeSerial, cipher);
  if (storeBytes) ReadStore(*storeBytes, cipher, storePassword, out);

  if (!IsStamp(out.stamp))
    out.refusal = "field 12 is not a request stamp";
  else if (!storeBytes)
    out.refusal = "no registration store";
  else if (!out.storeRead)
    out.refusal = "registration store unreadable: " + out.storeError;
  out.accepted = out.refusal.empty();
  return out;
}

std::string RegistrationAnswerBody(const std::vector<std::string>& templateLines,
                                   const DecodedRegistration& d, long userNumber) {
  std::string body;
  for (std::string line : templateLines) {
    line = ReplaceAll(line, "{MainCode}", d.machineCode);
    line = ReplaceAll(line, "{Email}", d.email);
    line = ReplaceAll(line, "{VolumeSerial}", d.volumeSerial);
    line = ReplaceAll(line, "{DiskId}", d.diskId);
    line = ReplaceAll(line, "{Stamp}", d.stamp);
    line = ReplaceAll(line, "{UserNumber}", std::to_string(userNumber));
    body += line + "\n\r";
  }
  return body;
}

}  // namespace vq::standin
