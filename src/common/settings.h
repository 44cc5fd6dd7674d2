#pragma once
// Run-time settings: build-time defaults that VANTIQO_* environment variables
// override. The secrets among them must never reach a log.
#include <string>

namespace vq {

struct Settings {
  std::string serviceHost;        // "host" or "host:port"; every request goes to http:// + this
  std::string fieldCipherKey;     // keys Encrypt/Decrypt (shared with the service)
  std::string fieldCipherIV;      // IV of the field cipher (shared with the service)
  std::string regStorePassword;   // MD5Hex of it keys the local encrypted stores
  std::string productWebAddress;  // shown to the user in notices

  // Defaults overridden by VANTIQO_SERVICE_HOST, VANTIQO_FIELD_KEY,
  // VANTIQO_FIELD_IV, VANTIQO_STORE_PASSWORD and VANTIQO_WEB_ADDRESS.
  static Settings FromEnvironment();
  static Settings Defaults();
};

// The host name of ServiceHost without its ":port", as shown in messages.
std::string ServiceHostName(const std::string& serviceHost);

}  // namespace vq
