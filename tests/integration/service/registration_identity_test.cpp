// Registration with the sandbox machine's fixed identity: its adapter, volume
// and disk serials and regional names are known, and the profile can change.
#include "platform/machine.h"
#include "registration_fixture.h"
#include "service/registration.h"

namespace vq::test {
namespace {

TEST_F(Registration, TheServiceDeciphersEveryFieldAndReadsTheStore) {
  WriteStore();
  machine_->WriteString(RegRoot::CurrentUser, "Control Panel\\International", "LocaleName", "pl-PL");
  machine_->WriteString(RegRoot::CurrentUser, "Control Panel\\International", "sCountry", "Polska");
  ASSERT_TRUE(SendRegistration(Context(), Account(), ProxySettings{}));
  const auto requests = Requests("register");
  ASSERT_EQ(requests.size(), 1u);
  const std::string& r = requests[0];
  for (const char* expected :
       {R"(["5","pl-PL Polska;"])", R"(["6","jan@example.com;"])", R"(["4","00-1A-2B-3C-4D-5E;"])",
        R"(["7",";"])", R"(["1",";"])", R"(["11","8_2_0;"])", R"(["8","vantiqo;"])", R"(["9","1A2B3C4D;"])",
        R"(["10","VQTESTDISK01;"])", R"("read":true)", R"("accepted":true)", R"("filename":"reg.db")",
        R"("content_type":"image/gif")"}) {
    EXPECT_NE(r.find(expected), std::string::npos) << expected << "\n" << r;
  }
  // Field "12" gives back the stamp: 14 digits.
  const auto stamp = r.find("\"stamp\":\"");
  ASSERT_NE(stamp, std::string::npos);
  EXPECT_EQ(r.substr(stamp + 9, 15).find('"'), 14u);

  EXPECT_EQ(Hklm("MainCode"), MachineCodeOf(*machine_, settings_));
  EXPECT_EQ(Hklm("BC"), "PLN");
  EXPECT_EQ(Hklm("Proxy"), "0");
  EXPECT_EQ(Hklm("PA"), "<none>");
  EXPECT_FALSE(cookies_.Cookies().empty());
  EXPECT_EQ(ui_.LogLines().front(), "wyslij 0");
  // The service's cookie goes back with every later request of the session.
  NET_PobierzForm(*session_, "/Mody/VQ/LstInwUTF.php", {{"c", "c"}}, false, &ui_);
  ASSERT_EQ(Requests("catalogue").size(), 1u);
  EXPECT_NE(Requests("catalogue")[0].find(R"("cookies":{"VQSESSION")"), std::string::npos)
      << Requests("catalogue")[0];
}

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
