#pragma once
// What the installation run reads from the wizard's controls, by concern.
// Lower layers take these as parameters and keep no copy of their own.
#include <string>

namespace vq {

struct AccountEntry {
  std::string email;             // edtMail
  std::string emailRetyped;      // edtPassword (the e-mail typed a second time)
  std::string phone;             // edtTel
  bool createAccount = false;    // cbCreate (hidden, off unless ticked)
  std::string currency = "EUR";  // cbCUR
  int region = 1;                // rgRegion: 0 USA, 1 Europe, 2 India, 3 Other
};

struct FolderChoice {
  std::string installFolder;  // KatalogEXE, ends with a backslash
  bool desktop = true;        // cbpulpit
  bool startMenu = true;      // cbstart
  bool taskbar = true;        // cbfast
};

struct ProxySettings {
  bool useProxy = false;  // cbProxy
  std::string host;       // edtProxy
  std::string portText;   // edtPort

  // The port text as a number; 8080 when it is empty or not a whole number.
  int Port() const;
};

}  // namespace vq
