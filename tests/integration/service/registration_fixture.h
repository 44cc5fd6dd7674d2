/*
 * Adds what registration tests share to the service fixture: a store written with the settings'
 * password, a reader of machine values, and one fixed account entry.
 */
#pragma once
// The service fixture with a registration store written on its machine.
#include <string>

#include "platform/machine.h"
#include "service/registration.h"
#include "service_fixture.h"
#include "stores/registration_store.h"

namespace vq::test {

class Registration : public ServiceFixture {
 protected:
  void WriteStore() {
    CreateRegistrationStore(
        *machine_,
        MachineRegistrationInput(*machine_, "jan@example.com", "", "C:\\ProgramData\\vantiqo\\Data\\", {}),
        settings_.regStorePassword);
  }
  std::string Hklm(const std::string& name) {
    return machine_->ReadString(RegRoot::LocalMachine, "SOFTWARE\\Ostrel\\vantiqo", name).value_or("<none>");
  }
  AccountEntry Account() {
    AccountEntry a;
    a.email = a.emailRetyped = "jan@example.com";
    a.currency = "PLN";
    return a;
  }
};

}  // namespace vq::test
