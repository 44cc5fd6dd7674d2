#pragma once
// The wizard controller: every handler of the installer window, the
// installation run's two halves, and the UserInterface port for the layers
// below. It holds what the window's controls hold (WizardForm) and the place
// and visibility of every control, and draws through a WizardView.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/settings.h"
#include "common/user_interface.h"
#include "common/wizard_values.h"
#include "install/controls.h"
#include "install/wizard_view.h"

namespace vq {

class Machine;

// Installer release number: written as "Wersja" and the bound of the version check.
inline constexpr int kInstallerRelease = 74;

// What the run reads from the window's controls.
struct WizardForm {
  AccountEntry account;  // edtMail, edtPassword, edtTel, cbCreate, cbCUR, rgRegion
  FolderChoice folders;  // KatalogEXE, cbpulpit, cbstart, cbfast
  ProxySettings proxy;   // cbProxy, edtProxy, edtPort
  bool advanced = false;  // cbAdv
  bool runAfter = true;   // cbRun
  std::string pass2;      // edtPass2 (hidden)
  std::vector<ListRow> groups;     // ListaInwestycji: caption Name, sub-items G3, G6
  std::vector<ListRow> downloads;  // Pobieram: caption, shown name, status
  int selectedGroupRow = -1;

  bool RepairMode = false;
  bool DataDownloadEnabled = true;
  bool FinishReached = false;
  bool EulaAccepted = false;
};

// Where a control is and how it shows, as the controller last set it.
struct ControlState {
  int left = 0, top = 0, width = 0, height = 0;
  bool visible = true;
  bool enabled = true;
  bool checked = false;
  std::string text;
  Colour colour = Colour::Default;
};

// How start-up ended.
enum class StartOutcome { Wizard, Ended };

class Wizard : public UserInterface {
 public:
  Wizard(Machine& machine, Settings settings, WizardView& view, std::vector<std::string> arguments);
  ~Wizard() override;

  // ---- start-up ----
  StartOutcome FormCreate();

  // ---- handlers ----
  void InstallButonClick();
  void Dalej1Click();
  void Dalej2Click();
  void Dalej3Click();
  void Dalej4Click();
  void wstecz1Click();
  void wstecz2Click();
  void ExitButtonClick();
  void Label1Click();
  void lblRunClick();
  void Label25Click();
  void lblPPClick();
  void Image3Click();
  void cbProxyClick();
  void rgRegionClick(int index);
  void ListaInwestycjiClick();
  void Zaznaczwszystko1Click();
  void Odznaczwszystko1Click();
  void SuggestBtnClick();
  void FormKeyDown(int virtualKey, bool ctrl, bool alt);
  void Button1Click();
  void Button3Click();
  void OnTimer(std::string_view timer);

  // What the user typed or ticked (the view forwards every change).
  void TextEdited(std::string_view control, std::string_view text);
  void CheckToggled(std::string_view control, bool checked);
  void CurrencyChosen(std::string_view code);
  void GroupRowSelected(int index);
  // Key filters: true when the character reaches the field. Enter (13) is
  // swallowed; the view then moves the focus on.
  static bool edtProxyKeyPress(char16_t character);
  static bool Edit4KeyPress(char16_t character);

  // ---- checks and steps the handlers use ----
  bool SprawdzMail();
  void FillGroupList();
  void CommitGroupSelection();
  bool ReadSystemProxy(std::string& host, int& port);
  void ShowFinishPage();

  // ---- UserInterface, for the layers below ----
  void ShowMessage(std::string_view id, std::string_view text, MessageKind kind) override;
  bool AskYesNo(std::string_view id, std::string_view caption, std::string_view text) override;
  void SetStatus(std::string_view text) override;
  void SetProgressMax(std::int64_t maximum) override;
  void SetProgress(std::int64_t position) override;
  void AddLogLine(std::string_view line) override;
  void AppendDownloadRow(std::string_view caption, std::string_view shownName, std::string_view status) override;
  int FindDownloadRow(std::string_view name) override;
  void MarkRowStarted(std::string_view name, std::string_view status) override;
  bool MarkRowFinished(std::string_view name, bool success) override;
  void RefillGroupList() override;
  bool ProcessPendingEvents() override;
  void RunInUiThread(const std::function<void()>& work) override;

  // The installer file the run keeps a copy of (this process's own by default).
  void SetInstallerPath(const std::filesystem::path& hostPath);

  // ---- state, for views and tests ----
  const WizardForm& Form() const { return form_; }
  const ControlState& Control(std::string_view name) const;
  const std::vector<std::string>& LogLines() const;
  bool Closed() const { return closed_; }
  int CurrentDownloadRow() const { return currentDownloadRow_; }
  // Waits for the downloader thread to end (the CLI and tests).
  void WaitForDownloader();

 private:
  friend struct WizardAccess;
  void SyncFormField(const std::string& name, const std::string& text);
  void SyncFormCheck(const std::string& name, bool checked);
  void RunFirstHalfGuarded();
  void StartDownloadRun();

  struct Impl;
  std::unique_ptr<Impl> impl_;
  WizardForm form_;
  bool closed_ = false;
  int currentDownloadRow_ = -1;
};

}  // namespace vq
