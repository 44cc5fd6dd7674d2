#pragma once
// A wizard on a fresh sandbox machine with a recording view.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "install/wizard.h"
#include "recording_view.h"
#include "temp_machine.h"

namespace vq::test {

class WizardFixture : public ::testing::Test {
 protected:
  // Stops a download run a test left going; the machine then ends its processes.
  void TearDown() override {
    if (wizard_) {
      SetProgramClosing(true);
      wizard_->WaitForDownloader();
    }
    wizard_.reset();
    SetProgramClosing(false);
  }
  Wizard& Make(std::vector<std::string> args = {}) {
    wizard_ = std::make_unique<Wizard>(*machine_, Settings::Defaults(), view_, std::move(args));
    return *wizard_;
  }
  void TypeEmail(const std::string& mail, const std::string& retype) {
    wizard_->TextEdited("edtMail", mail);
    wizard_->TextEdited("edtPassword", retype);
  }

  TempMachine machine_{std::nullopt};
  std::filesystem::path root_ = machine_->Root();
  RecordingView view_;
  std::unique_ptr<Wizard> wizard_;
};

}  // namespace vq::test
