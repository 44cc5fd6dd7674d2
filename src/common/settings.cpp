/*
 * Fills Settings from the built-in defaults, which FromEnvironment lets environment variables
 * replace one by one, and cuts the port from a host text for display.
 */
#include "common/settings.h"

#include <cstdlib>

#include "common/settings_defaults.h"

namespace vq {

namespace {

std::string FromEnv(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  // A variable set to empty text counts as unset, so the environment cannot blank a setting.
  return (value != nullptr && *value != '\0') ? std::string(value) : std::string(fallback);
}

}  // namespace

Settings Settings::Defaults() {
  // The values follow the field order in Settings; every field is a string, so the compiler would
  // not notice a swap.
  return Settings{kDefaultServiceHost, kDefaultFieldKey, kDefaultFieldIV, kDefaultStorePassword,
                  kDefaultWebAddress};
}

Settings Settings::FromEnvironment() {
  Settings s;
  s.serviceHost = FromEnv("VANTIQO_SERVICE_HOST", kDefaultServiceHost);
  s.fieldCipherKey = FromEnv("VANTIQO_FIELD_KEY", kDefaultFieldKey);
  s.fieldCipherIV = FromEnv("VANTIQO_FIELD_IV", kDefaultFieldIV);
  s.regStorePassword = FromEnv("VANTIQO_STORE_PASSWORD", kDefaultStorePassword);
  s.productWebAddress = FromEnv("VANTIQO_WEB_ADDRESS", kDefaultWebAddress);
  return s;
}

std::string ServiceHostName(const std::string& serviceHost) {
  const auto colon = serviceHost.rfind(':');
  return colon == std::string::npos ? serviceHost : serviceHost.substr(0, colon);
}

}  // namespace vq
