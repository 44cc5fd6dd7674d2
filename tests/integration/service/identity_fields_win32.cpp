// A real machine's identity is its own: the fields hold what the client reads
// of it, so the test checks that the service deciphers what was sent.
#include "identity_fields.h"
#include "service/registration.h"
#include "system/machine_ids.h"

namespace vq::test {

std::vector<std::string> IdentityFields(const Machine& machine) {
  const auto field = [](const char* name, const std::string& value) {
    return std::string("[\"") + name + "\",\"" + value + ";\"]";
  };
  return {field("4", MacAddressText(machine, 0)), field("7", MacAddressText(machine, 1)),
          field("1", MacAddressText(machine, 2)), field("9", SystemVolumeSerial(machine)),
          field("10", Nrseryjny(machine))};
}

}  // namespace vq::test
