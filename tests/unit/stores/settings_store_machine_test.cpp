// The settings store opened through a machine that refuses its path.
#include <gtest/gtest.h>

#include <filesystem>

#include "recording_ui.h"
#include "stores/settings_store.h"
#include "temp_machine.h"

namespace vq {
namespace {

TEST(OpenSettingsStore, AFolderLinkedOutOfTheMachineIsRefusedWithAMessage) {
  test::TempMachine machine;
  const std::string store = SettingsStorePath("C:\\ProgramData");
  // Must exist before the final is_empty call, which throws for a missing path.
  std::filesystem::create_directories(machine.Outside());
  const auto settings = machine->HostPath("C:\\ProgramData\\vantiqo");
  std::filesystem::create_directories(settings);
  // The store path passes through this link, so opening it would put settings.db outside the
  // machine's root.
  std::filesystem::create_symlink(machine.Outside(), settings / "Settings");

  test::RecordingUserInterface ui;
  SqlConnection db;
  EXPECT_FALSE(OpenSettingsStore(*machine, ui, store, db));
  EXPECT_FALSE(db.IsOpen());
  // The path appears twice: once within the error text and once as the path shown after the
  // carriage return.
  EXPECT_EQ(ui.Calls(),
            (std::vector<std::string>{
                "message:store-open-failed:path refused by the sandbox machine: " + store + "\r" + store}));
  EXPECT_TRUE(std::filesystem::is_empty(machine.Outside()));
}

}  // namespace
}  // namespace vq
