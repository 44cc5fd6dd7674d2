#pragma once
// The registration fields that carry the machine's identity (adapters,
// volume and disk serials), as the service's record shows them deciphered.
#include <string>
#include <vector>

#include "platform/machine.h"

namespace vq::test {

std::vector<std::string> IdentityFields(const Machine& machine);

}  // namespace vq::test
