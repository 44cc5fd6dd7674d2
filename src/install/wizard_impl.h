#pragma once
// The controller's working state, shared by its handler files.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "install/control_board.h"
#include "install/wizard.h"
#include "log/on_screen_log.h"
#include "net/cookie_store.h"
#include "stores/sql_connection.h"

namespace vq {

class Machine;
class TPobieracz;

struct Wizard::Impl {
  Impl(Wizard& o, Machine& m, Settings s, WizardView& v, std::vector<std::string> args)
      : owner(o), machine(m), settings(std::move(s)), view(v), arguments(std::move(args)), board(v) {}

  Wizard& owner;
  Machine& machine;
  Settings settings;
  WizardView& view;
  std::vector<std::string> arguments;

  ControlBoard board;
  OnScreenLog log;
  CookieStore cookies;                     // shared by every request of the run and the downloader
  SqlConnection store;                     // the wizard's connection to the settings store
  std::string dataFolder;                  // set by CreateFolders
  std::string installFolder;               // KatalogEXE when the run began
  std::filesystem::path runningInstaller;  // kept in the Backup folder; this process's file when empty
  bool catalogueFailed = false;
  bool finishStarting = false;             // the finish page starts programs while the window answers
  bool closeDeferred = false;              // its "close" was pressed meanwhile
  std::shared_ptr<TPobieracz> downloader;  // shared_ptr: its deleter is bound where the type is complete

  std::string ProgramFilesDir() const;
  std::string ReadMachineValue(const std::string& name) const;
  std::string ReadUserValue(const std::string& name) const;
  // Closes the window, which ends the program, with the run's outcome.
  void CloseWindow(InstallOutcome outcome);
  // The first half of the run records how far it came, unless the window
  // closed meanwhile: a closed run has stopped.
  void Reach(InstallOutcome outcome);
  void StopDownloader();
};

// Starts the updater service from `folder`, or installs it when the machine has none.
void StartUpdaterService(Machine& machine, const std::string& folder);

}  // namespace vq
