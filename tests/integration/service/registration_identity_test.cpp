// The sandbox machine's identity: its profile is known and can change.
#include "platform/machine.h"
#include "registration_fixture.h"
#include "service/registration.h"

namespace vq::test {
namespace {

TEST_F(Registration, MachineIdentifiers) {
  EXPECT_EQ(MacAddressText(*machine_, 0), "00-1A-2B-3C-4D-5E");
  EXPECT_EQ(MacAddressText(*machine_, 1), "");
  EXPECT_EQ(Nrseryjny(*machine_), "VQTESTDISK01");
  auto profile = machine_->Profile();
  profile.diskSerial.reset();
  machine_->SetProfile(profile);
  EXPECT_EQ(Nrseryjny(*machine_), "ERR");
  EXPECT_EQ(RequestStamp(LocalTime{2020, 1, 2, 3, 4, 5}), "20200102030405");
}

}  // namespace
}  // namespace vq::test
