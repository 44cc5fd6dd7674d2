#pragma once
// The controller's working state, shared by its handler files.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "install/wizard.h"
#include "log/on_screen_log.h"
#include "net/cookie_store.h"
#include "stores/sql_connection.h"

namespace vq {

class Machine;
class TPobieracz;

struct Wizard::Impl {
  Impl(Wizard& o, Machine& m, Settings s, WizardView& v, std::vector<std::string> args)
      : owner(o), machine(m), settings(std::move(s)), view(v), arguments(std::move(args)) {}

  Wizard& owner;
  Machine& machine;
  Settings settings;
  WizardView& view;
  std::vector<std::string> arguments;

  std::map<std::string, ControlState> controls;
  OnScreenLog log;
  CookieStore cookies;  // shared by every request of the run and the downloader
  SqlConnection store;  // the wizard's connection to the settings store
  std::string dataFolder;     // set by CreateFolders
  std::string installFolder;  // KatalogEXE when the run began
  std::filesystem::path runningInstaller;  // kept in the Backup folder; this process's file when empty
  bool catalogueFailed = false;
  std::shared_ptr<TPobieracz> downloader;  // shared_ptr: its deleter is bound where the type is complete

  // Control operations that keep the state table and the view in step.
  void Show(const std::string& name, bool visible);
  void Enable(const std::string& name, bool enabled);
  void MoveBy(const std::string& name, int dy);
  void MoveAll(const std::vector<std::string>& names, int dy);
  void PlaceAt(const std::string& name, int left, int top, int width = -1, int height = -1);
  void SetText(const std::string& name, const std::string& text);
  void SetColour(const std::string& name, Colour colour);
  void SetChecked(const std::string& name, bool checked);
  void ShowAtInstallPlace(const std::string& name);

  std::string ProgramFilesDir() const;
  std::string ReadMachineValue(const std::string& name) const;
  std::string ReadUserValue(const std::string& name) const;
  void CloseWindow();
  void StopDownloader();
};

}  // namespace vq
