// The sandbox machine's fixed profile (FixedProfile): known values.
#include "identity_fields.h"

namespace vq::test {

std::vector<std::string> IdentityFields(const Machine&) {
  return {R"(["4","00-1A-2B-3C-4D-5E;"])", R"(["7",";"])", R"(["1",";"])", R"(["9","1A2B3C4D;"])",
          R"(["10","VQTESTDISK01;"])"};
}

}  // namespace vq::test
