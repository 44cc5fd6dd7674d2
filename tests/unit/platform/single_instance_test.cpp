// One installer at a time on a machine.
#include <gtest/gtest.h>

#include "platform/machine.h"
#include "recording_ui.h"
#include "temp_machine.h"

namespace vq {
namespace {

TEST(SingleInstance, OneHolderAtATimeUntilItGoes) {
  test::TempMachine m;
  auto first = std::make_unique<SandboxMachine>(m->Root());
  SandboxMachine second(m->Root());
  test::RecordingUserInterface ui;

  EXPECT_TRUE(ClaimInstallerInstance(*first, ui));
  EXPECT_TRUE(first->ClaimSingleInstance());  // again by its holder
  EXPECT_FALSE(second.ClaimSingleInstance());
  EXPECT_FALSE(ClaimInstallerInstance(second, ui));
  EXPECT_EQ(ui.Calls(),
            std::vector<std::string>{"message:another-installation:Another Vantiqo installation is "
                                     "running. Please wait until it has finished."});
  // Ordinary machine objects (stand-in programs, tools) are not held back.
  EXPECT_NO_THROW(SandboxMachine(m->Root()).FolderExists("C:\\"));

  first.reset();
  EXPECT_TRUE(second.ClaimSingleInstance());
}

}  // namespace
}  // namespace vq
