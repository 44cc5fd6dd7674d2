// The installation run: its first half (stop the running programs, folders,
// registration, program files, the group catalogue) up to the group page, and
// the download run up to the finish page. Each sets the run's outcome.
#include <chrono>
#include <thread>
#include <utility>

#include "common/local_time.h"
#include "common/text.h"
#include "crypto/field_cipher.h"
#include "downloader/downloader_thread.h"
#include "install/ui_relay.h"
#include "install/wizard.h"
#include "install/wizard_impl.h"
#include "log/run_log.h"
#include "net/service_session.h"
#include "platform/machine.h"
#include "service/catalogue.h"
#include "service/program_files.h"
#include "service/registration.h"
#include "stores/installed_payloads.h"
#include "stores/registration_store.h"
#include "stores/settings_store.h"
#include "system/folders.h"
#include "system/initial_values.h"
#include "system/install_folder.h"
#include "system/registry_entries.h"
#include "system/uninstall.h"

namespace vq {

void Wizard::Impl::StopDownloader() {
  if (downloader) downloader->Wait();
}

void Wizard::Dalej2Click() {
  auto& m = *impl_;
  m.Reach(InstallOutcome::Stopped);  // until the group page shows
  try {
    PrepareMachine();
  } catch (const std::exception& e) {
    // Unguarded steps: the advanced path shows the error, the express path closes.
    if (form_.advanced) {
      ShowMessage("error", e.what(), MessageKind::Error);
    } else {
      stopReason_ = e.what();
      m.CloseWindow(InstallOutcome::Stopped);
    }
    return;
  }
  RunFirstHalfGuarded();
}

// Stops the updater and the program and cleans up a previous installation.
void Wizard::PrepareMachine() {
  auto& m = *impl_;
  m.board.Show(ctl::wstecz2, false);
  if (form_.advanced) m.board.MoveAll(ConnectionPageControls(), kConnectionOffset);
  m.view.Repaint();
  // "Cancel" during a wait ends the run at the next step, as during a request.
  RunAnswering(*this, [&m](UserInterface&) { StopService(m.machine, "vqUpd_SVC"); });
  if (ProgramClosing()) return;
  RunAnswering(*this, [&m](UserInterface&) {
    for (const char* cls : {"TZELVAROGL", "TAktualizator", "TAktualizatorZV"})
      CloseWindowClass(m.machine, cls);
  });
  if (ProgramClosing()) return;
  WaitForUpdaterToEnd();
  if (ProgramClosing()) return;
  RunAnswering(*this, [&m](UserInterface&) {
    if (const auto pid = FindProcess(m.machine, "UpdGUI.exe")) KillProcess(m.machine, *pid);
    if (const auto pid = FindProcess(m.machine, "vantiqo.exe")) KillProcess(m.machine, *pid);
  });
  if (ProgramClosing()) return;
  if (!form_.RepairMode || form_.DataDownloadEnabled) {
    // Removing a large earlier installation takes seconds of file and registry work.
    RunAnswering(*this, [&m](UserInterface& ui) { Deinstall(m.machine, ui, false); });
    if (ProgramClosing()) return;
  }
  m.board.Enable(ctl::Dalej2, false);
  if (!form_.RepairMode) {
    m.board.SetText(ctl::lblPobieram, "Please wait...");
    m.board.Show(ctl::lblPobieram, true);
    m.view.Repaint();
  }
}

// Gives the updater's window program up to 10 s to end, with a moving bar.
void Wizard::WaitForUpdaterToEnd() {
  auto& m = *impl_;
  m.board.SetText(ctl::lblPobieram, "Wait for terminate service");
  m.board.Show(ctl::lblPobieram, true);
  m.board.Show(ctl::Progress, true);
  m.board.SetProgress(0);
  m.view.Repaint();
  const auto began = std::chrono::steady_clock::now();
  std::int64_t position = 0;
  while (FindProcess(m.machine, "UpdGUI.exe") &&
         std::chrono::steady_clock::now() - began < std::chrono::milliseconds(10000) && !ProgramClosing()) {
    m.view.Repaint();
    m.board.SetProgressMax(1000);
    position += 10;
    m.board.SetProgress(position);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ProcessPendingEvents();
  }
  m.board.Show(ctl::lblPobieram, false);
  m.board.Show(ctl::Progress, false);
}

void Wizard::RunFirstHalfGuarded() {
  auto& m = *impl_;
  try {
    if (ProgramClosing()) return;
    m.installFolder = form_.folders.installFolder;
    const InstallFolders folders = CreateFolders(m.machine, *this, form_.folders);
    m.dataFolder = folders.data;
    // The keyed store's key derivation alone takes tens of milliseconds. The
    // form is read here: the user may still type while the work runs.
    RunAnswering(*this, [&m, email = form_.account.email, phone = form_.account.phone,
                         dataData = folders.dataData, today = NowLocal()](UserInterface&) {
      CreateRegistrationStore(m.machine, MachineRegistrationInput(m.machine, email, phone, dataData, today),
                              m.settings.regStorePassword);
    });
    if (ProgramClosing()) return;
    ServiceSession session(m.settings.serviceHost, form_.proxy, m.cookies);
    ServiceContext ctx{m.machine, *this, session, m.settings, form_.RepairMode};
    if (!SendRegistration(ctx, form_.account, form_.proxy)) {
      ShowRegistrationFailure();
      return;
    }
    const SourceFile installer = m.runningInstaller.empty()
                                     ? SourceFile::Host(m.machine.RunningExecutablePath())
                                     : SourceFile::Host(m.runningInstaller);
    // The installer's own copy can be tens of megabytes: the window answers
    // between its blocks.
    auto lastBreath = std::chrono::steady_clock::now();
    const auto breathe = [&] {
      if (std::chrono::steady_clock::now() - lastBreath < std::chrono::milliseconds(5)) return;
      ProcessPendingEvents();
      lastBreath = std::chrono::steady_clock::now();
    };
    if (!PrepareInstallFolder(m.machine, m.installFolder, folders.backup, installer, form_.RepairMode,
                              breathe)) {
      stopReason_ = "the installation folder " + m.installFolder + " cannot be prepared";
      return;
    }
    // The payloads are megabytes written and synced: the window answers meanwhile.
    RunAnswering(*this, [&m, data = folders.data](UserInterface& ui) {
      ExtractPortfolioStore(m.machine, data, GetUserPath(m.machine, ui));
      ExtractUpdaterService(m.machine, m.installFolder);
    });
    if (ProgramClosing()) return;
    InitialValuesInput initial;
    initial.account = form_.account;
    initial.proxy = form_.proxy;
    initial.folders = form_.folders;
    initial.dataFolder = folders.data;
    initial.backupFolder = folders.backup;
    initial.webAddress = m.settings.productWebAddress;
    initial.repairMode = form_.RepairMode;
    // Each shortcut is a round of the shell's COM objects, tens of
    // milliseconds under Wine: the window answers meanwhile.
    RunAnswering(*this, [&m, &initial](UserInterface&) {
      WriteInitialValues(m.machine, initial);
      RejestrujRozszerzenie(m.machine, m.installFolder);
    });
    if (ProgramClosing()) return;
    if (!PrepareGroupPage(ctx, folders.data)) return;
    m.board.Show(ctl::Dalej2, false);
    m.board.ShowAtInstallPlace(ctl::Dalej3);
    m.Reach(InstallOutcome::Running);  // the group page waits for the user
    m.board.SetText(ctl::lblPobieram, "");
    if (!form_.RepairMode) m.view.Repaint();
  } catch (const std::exception& e) {
    stopReason_ = e.what();
    AddLogLine(e.what());  // the run stops here; only "Cancel" works
  }
}

// The settings store, the program files and the group catalogue, up to the
// group list; false when "Cancel" ended the run meanwhile.
bool Wizard::PrepareGroupPage(const ServiceContext& ctx, const std::string& dataFolder) {
  auto& m = *impl_;
  try {
    // A store that cannot be opened is shown by OpenSettingsStore; later steps fail on their own.
    RunAnswering(*this, [&m](UserInterface& ui) {
      OpenSettingsStore(m.machine, ui, SettingsStorePath(GetAllUserPath(m.machine, ui)), m.store);
    });
    if (ProgramClosing()) return false;
    const ProgramFolders programFolders{m.installFolder, dataFolder};
    FetchFileList(ctx, m.store);
    // The walk reads every installed file for its digest and may restore
    // archives from the download folder; it sends no request.
    std::vector<std::string> plan;
    RunAnswering(*this, [&](UserInterface& ui) {
      const ServiceContext helper{ctx.machine, ui, ctx.session, ctx.settings, ctx.repairMode};
      SyncProgramFiles(helper, m.store, programFolders, false, plan);
    });
    if (ProgramClosing()) return false;
    for (const auto& name : plan) AppendDownloadRow(name, name, ExpandLineBreaks("waiting..."));
    if (!FetchGroupCatalogue(ctx, m.store, dataFolder)) ShowCatalogueFailure();
    // The rows went into the hidden list; showing and first painting it is
    // the next long moment, so the window answers in between.
    m.view.ProcessPendingEvents();
    if (ProgramClosing()) return false;
    m.board.PlaceAt(ctl::ListaInwestycji, 95, 71, 506, 147);
    m.board.Show(ctl::ListaInwestycji, true);
    m.board.PlaceAt(ctl::rgRegion, 95, 219);
    m.board.Show(ctl::rgRegion, true);
    m.board.PlaceAt(ctl::SuggestBtn, 445, 220);
    m.board.Show(ctl::SuggestBtn, true);
  } catch (const std::exception& e) {
    AddLogLine(e.what());
  }
  return true;
}

bool Wizard::CatalogueFailed() const { return impl_->catalogueFailed; }

// The finish page at once, saying the installation failed; only "close" remains.
void Wizard::ShowRegistrationFailure() {
  auto& m = *impl_;
  m.board.SetText(
      ctl::lbl1,
      ExpandLineBreaks(
          "Installation was unsuccesful\\nCheck the Internet connection and system date correctness"));
  m.board.SetColour(ctl::lbl1, Colour::Red);
  for (const char* name : {ctl::lbl2, ctl::lbl3, ctl::lbl4, ctl::wstecz1, ctl::wstecz2, ctl::Pobieram,
                           ctl::Progress, ctl::lblPobieram, ctl::Dalej3}) {
    m.board.Show(name, false);
  }
  m.board.ShowAtInstallPlace(ctl::Dalej4);
  for (const char* name : {ctl::lbl1, ctl::lbl2, ctl::lbl3, ctl::lbl4}) m.board.MoveBy(name, -kFinishOffset);
  m.Reach(InstallOutcome::RegistrationFailed);
}

// The run goes on to the group page, but its finish page will say it failed.
void Wizard::ShowCatalogueFailure() {
  auto& m = *impl_;
  m.catalogueFailed = true;
  ShowMessage(
      "catalogue-failed",
      ReplaceAll(ExpandLineBreaks("The problem with Internet connection occured.\\nVisit %s, download "
                                  "the newest version of the program and try again."),
                 "%s", ServiceHostName(m.settings.serviceHost)),
      MessageKind::Error);
  m.board.SetText(ctl::lbl1, ExpandLineBreaks("Installation was unsuccesful"));
  m.board.SetColour(ctl::lbl1, Colour::Red);
  for (const char* name : {ctl::lbl2, ctl::lbl3, ctl::lbl4, ctl::wstecz1, ctl::wstecz2})
    m.board.Show(name, false);
}

void Wizard::Dalej3Click() {
  auto& m = *impl_;
  for (const char* name : {ctl::rgRegion, ctl::SuggestBtn, ctl::Dalej3, ctl::ListaInwestycji}) {
    m.board.Show(name, false);
  }
  m.board.PlaceAt(ctl::Pobieram, 95, 71, 506, 147);
  m.board.Show(ctl::Pobieram, true);
  StartDownloadRun();
}

void Wizard::StartDownloadRun() {
  auto& m = *impl_;
  try {
    CommitGroupSelection();
    // "Cancel" during a step ends the run before the next, as in the first half.
    if (ProgramClosing()) return;
    if (!form_.RepairMode) {
      m.board.Show(ctl::Progress, true);
      m.board.Show(ctl::lblPobieram, true);
    }
    FetchProgramFiles();
    if (ProgramClosing()) return;
    if (form_.DataDownloadEnabled) {
      StartDownloader();
    } else {
      RunAnswering(*this, [&m](UserInterface&) { FixIndeksLinks(m.store); });
      if (ProgramClosing()) return;
      ShowFinishPage();
    }
  } catch (const std::exception& e) {
    AddLogLine(e.what());
  }
}

// Fetches and unpacks the program files the first half planned, and notes
// those still missing. Digests, copies, extraction and requests run on a
// helper thread while the window answers; its requests ride the wizard's
// connections.
void Wizard::FetchProgramFiles() {
  auto& m = *impl_;
  const ProgramFolders programFolders{m.installFolder, m.dataFolder};
  shortfall_ = RunAnswering(*this, [&m, &programFolders, proxy = form_.proxy, repair = form_.RepairMode,
                                    pool = ConnectionPool::OfThisThread()](UserInterface& ui) {
    const BorrowedConnections connections(pool);
    ServiceSession session(m.settings.serviceHost, proxy, m.cookies);
    const ServiceContext ctx{m.machine, ui, session, m.settings, repair};
    std::vector<std::string> plan;
    SyncProgramFiles(ctx, m.store, programFolders, true, plan);
    for (int extra = 0;
         extra < 3 && !m.machine.FileExists(m.installFolder + "vantiqo.exe") && !ProgramClosing(); ++extra) {
      FetchFileList(ctx, m.store);
      SyncProgramFiles(ctx, m.store, programFolders, true, plan);
    }
    return InstallShortfall{UnsettledProgramFiles(ctx, m.store, programFolders), {}};
  });
}

// The downloader thread fetches the chosen groups; the finish page follows its end.
void Wizard::StartDownloader() {
  auto& m = *impl_;
  AddLogLine("Thread Start");
  m.downloader = std::make_shared<TPobieracz>(m.machine, this, m.cookies, m.settings);
  DownloaderSettings& p = m.downloader->properties;
  p.DetailedLog = true;
  p.SectionLog = true;
  p.Silent = form_.RepairMode;
  p.AutoUpdate = true;
  p.proxy = form_.proxy;
  p.DataFolder = m.dataFolder;
  p.TempFolder = m.machine.TempPath();
  m.downloader->SetLogFileName(InstallRunLogName(NowLocal(), m.machine.UserRegionalFormats().longTimeFormat));
  m.downloader->OnTerminate = [this] { ShowFinishPage(); };
  m.downloader->Start();
}

void Wizard::ShowFinishPage() {
  auto& m = *impl_;
  for (const char* name : {ctl::Pobieram, ctl::Progress, ctl::lblPobieram, ctl::Dalej3})
    m.board.Show(name, false);
  m.board.ShowAtInstallPlace(ctl::Dalej4);
  m.board.Show(ctl::ExitButton, false);
  for (const char* name : {ctl::lbl1, ctl::lbl2, ctl::lbl3, ctl::lbl4, ctl::cbRun, ctl::lblRun}) {
    m.board.MoveBy(name, -kFinishOffset);
  }
  // Closing the store and starting programs take tens of milliseconds: the
  // window answers meanwhile, and a "close" pressed then is answered once the
  // programs have started.
  m.finishStarting = true;
  RunAnswering(*this, [&m](UserInterface&) {
    m.store.Close();
    StartUpdaterService(m.machine, m.installFolder);
    m.machine.ShellOpen(m.installFolder + "UpdGUI.exe", " SLEEP_OFF");
    m.machine.NotifyAssociationsChanged();
  });
  m.finishStarting = false;
  if (m.downloader) shortfall_.groups = m.downloader->FailedGroups();
  outcome_ = m.catalogueFailed  ? InstallOutcome::CatalogueFailed
             : shortfall_.Any() ? InstallOutcome::PartlyInstalled
                                : InstallOutcome::Success;
  form_.FinishReached = true;
  if (form_.RepairMode) {
    m.board.SetChecked(ctl::cbRun, false);
    m.view.ShowUpdateNotice();
    m.CloseWindow(outcome_);
  } else if (std::exchange(m.closeDeferred, false)) {
    Dalej4Click();
  }
}

void Wizard::Dalej4Click() {
  auto& m = *impl_;
  if (m.finishStarting) {  // answered once the programs being started have started
    m.closeDeferred = true;
    return;
  }
  if (m.board.At(ctl::cbRun).checked && form_.FinishReached) {
    m.finishStarting = true;  // a second click starts the program only once
    RunAnswering(*this, [&m](UserInterface&) { m.machine.ShellOpen(m.installFolder + "vantiqo.exe", ""); });
    m.finishStarting = false;
    m.closeDeferred = false;
  }
  m.CloseWindow(outcome_);  // closing the finish page keeps how the run ended
}

void Wizard::WaitForDownloader() {
  if (impl_->downloader) impl_->downloader->Wait();
}

}  // namespace vq
