#pragma once
// A wizard on a fresh sandbox machine with a recording view.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "install/wizard.h"
#include "platform/sandbox/sandbox_machine.h"
#include "recording_view.h"

namespace vq::test {

class WizardFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("vq_wizard_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    machine_ = std::make_unique<SandboxMachine>(root_);
  }
  void TearDown() override {
    wizard_.reset();
    machine_.reset();
    std::filesystem::remove_all(root_);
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

  std::filesystem::path root_;
  std::unique_ptr<SandboxMachine> machine_;
  RecordingView view_;
  std::unique_ptr<Wizard> wizard_;
};

}  // namespace vq::test
