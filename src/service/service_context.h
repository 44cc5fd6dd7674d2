#pragma once
// What every exchange with the maker's service needs from the run.
#include <string>

#include "common/settings.h"
#include "crypto/field_cipher.h"

namespace vq {

class Machine;
class UserInterface;
class ServiceSession;

struct ServiceContext {
  Machine& machine;
  UserInterface& ui;
  const ServiceSession& session;
  const Settings& settings;
  bool repairMode = false;

  CipherConfig Cipher() const;
  int CodePage() const;
};

// Each caller makes at most this many attempts of one request.
inline constexpr int kRequestAttempts = 4;

}  // namespace vq
