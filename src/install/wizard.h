#pragma once
// The wizard controller: every handler of the installer window, the
// installation run's two halves, and the UserInterface port for the layers
// below. It holds what the window's controls hold (WizardForm) and the place
// and visibility of every control (ControlBoard), draws through a WizardView,
// and says how the run ended (InstallOutcome). Its handlers live in files by
// concern: pages, input check, connection settings, group list, download
// list, diagnostics, start-up and the installation run.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/release.h"
#include "common/settings.h"
#include "common/user_interface.h"
#include "common/wizard_values.h"
#include "install/control_board.h"
#include "install/install_outcome.h"
#include "install/wizard_form.h"
#include "install/wizard_view.h"

namespace vq {

class Machine;
struct ServiceContext;

// How start-up ended.
enum class StartOutcome { Wizard, Ended };

class Wizard : public UserInterface {
 public:
  Wizard(Machine& machine, Settings settings, WizardView& view, std::vector<std::string> arguments);
  ~Wizard() override;

  // ---- start-up ----
  // Claims the machine's one-installer lock for this process; when another
  // installer holds it, false and the outcome is AnotherInstallation.
  bool ClaimInstance();
  StartOutcome FormCreate();

  // ---- handlers ----
  void InstallButonClick();       // "install >>>" (Buton: the control's kept misspelling)
  void Dalej1Click();             // "next" 1: folder page -> connection page
  void Dalej2Click();             // "next" 2: connection page -> the run's first half -> group page
  void Dalej3Click();             // "next" 3: group page -> the download run
  void Dalej4Click();             // "next" 4: the finish page's "close"
  void wstecz1Click();            // "back" 1: folder page -> account page
  void wstecz2Click();            // "back" 2: connection page -> folder page
  void ExitButtonClick();         // "Cancel"
  void Label1Click();             // the label beside cbAdv ticks it
  void lblRunClick();             // the label beside cbRun ticks it
  void Label25Click();            // the label beside the hidden cbCreate ticks it
  void lblPPClick();              // "Privacy policy"
  void Image3Click();             // the folder picture: browse for the installation folder
  void cbProxyClick();            // "use proxy server"
  void rgRegionClick(int index);  // the region group: refills the group list
  void ListaInwestycjiClick();    // the group list ("investment list"): ticks or unticks a row
  void Zaznaczwszystko1Click();   // "select all"
  void Odznaczwszystko1Click();   // "deselect all"
  void SuggestBtnClick();         // "Suggest other funds"
  void FormKeyDown(int virtualKey, bool ctrl, bool alt);  // Ctrl+Alt+T shows the diagnostics
  void Button1Click();                                    // "Pokaz log" ("show log")
  void Button3Click();                                    // "Zapisz log" ("save log")
  void OnTimer(std::string_view timer);                   // "TimerPobierz" (download arrows), "THide"
  // The window is closing, by its frame or by Close: requests fail, retries
  // and hand-offs give up, and the timers stop, so the program ends promptly.
  void FormClose();

  // What the user typed or ticked (the view forwards every change).
  void TextEdited(std::string_view control, std::string_view text);
  void CheckToggled(std::string_view control, bool checked);
  void CurrencyChosen(std::string_view code);
  void GroupRowSelected(int index);
  // Key filters: true when the character reaches the field. Enter (13) is
  // swallowed; the view then moves the focus on.
  static bool edtProxyKeyPress(char16_t character);  // edtProxy, edtPort
  static bool Edit4KeyPress(char16_t character);     // edtTel: digits, "/" and Backspace

  // ---- checks and steps the handlers use ----
  bool SprawdzMail();  // "check the e-mail": its shape and the retyped copy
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
  void AppendDownloadRow(std::string_view caption, std::string_view shownName,
                         std::string_view status) override;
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
  // Throws std::logic_error naming the control when it is not in the control table.
  const ControlState& Control(std::string_view name) const;
  // Paints `view` with everything the controller last decided (a view rebuilt).
  void Replay(WizardView& view) const;
  // How the run ended so far; Running while it goes on.
  InstallOutcome Outcome() const { return outcome_; }
  // The program files and groups a finished run lacks (PartlyInstalled).
  const InstallShortfall& Shortfall() const { return shortfall_; }
  // Why a run that stopped on its own stopped; empty otherwise.
  const std::string& StopReason() const { return stopReason_; }
  // The group page came without its catalogue: the finish page will say so.
  bool CatalogueFailed() const;
  const std::vector<std::string>& LogLines() const;
  bool Closed() const { return closed_; }
  int CurrentDownloadRow() const { return currentDownloadRow_; }
  // Waits for the downloader thread to end (the CLI and tests).
  void WaitForDownloader();

 private:
  void RunFirstHalfGuarded();
  bool PrepareGroupPage(const ServiceContext& ctx, const std::string& dataFolder);
  void ShowRegistrationFailure();
  void ShowCatalogueFailure();
  void PrepareMachine();
  void WaitForUpdaterToEnd();
  void StartDownloadRun();
  void FetchProgramFiles();
  void StartDownloader();
  void AdvanceDownloadArrows();

  struct Impl;
  std::unique_ptr<Impl> impl_;
  WizardForm form_;
  bool closed_ = false;
  InstallOutcome outcome_ = InstallOutcome::Running;
  InstallShortfall shortfall_;
  std::string stopReason_;
  int currentDownloadRow_ = -1;
};

}  // namespace vq
