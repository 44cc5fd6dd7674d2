// Start-up and the two halves of the installation run.
#include <chrono>
#include <thread>

#include "common/local_time.h"
#include "common/text.h"
#include "crypto/field_cipher.h"
#include "downloader/downloader_thread.h"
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

namespace {

int ReleaseNumber(const std::string& text) {
  try {
    std::size_t used = 0;
    const int value = std::stoi(text, &used);
    return used == text.size() ? value : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace

std::string Wizard::Impl::ProgramFilesDir() const { return GetProgramFilesDir(machine); }
std::string Wizard::Impl::ReadMachineValue(const std::string& name) const {
  return ReadMachineSetting(machine, owner, kAppKey, name);
}
std::string Wizard::Impl::ReadUserValue(const std::string& name) const {
  return ReadUserSetting(machine, owner, kAppKey, name);
}

void Wizard::Impl::CloseWindow() {
  owner.closed_ = true;
  view.Close();
}

void Wizard::Impl::StopDownloader() {
  if (downloader) downloader->Wait();
}

StartOutcome Wizard::FormCreate() {
  auto& m = *impl_;
  form_.FinishReached = false;
  form_.DataDownloadEnabled = true;
  form_.RepairMode = false;
  if (!m.arguments.empty()) {
    const std::string& mode = m.arguments[0];
    if (mode == "UNINSTALL") {
      if (AskYesNo("uninstall", "Vantiqo", "Uninstall Vantiqo?")) Deinstall(m.machine, *this, true);
      m.CloseWindow();
      return StartOutcome::Ended;
    }
    if (mode == "SERVICE") {
      m.machine.ChangeDirectory(m.ReadMachineValue("Katalog"));
      if (FindServiceState(m.machine, "vantiqo Updater Service") != 0) {
        m.machine.LaunchService("vQUpd_SVC");
      } else {
        m.machine.RunCommandLine("cmd.exe /c vqSVC /install /silent");
      }
      m.CloseWindow();
      return StartOutcome::Ended;
    }
    if (mode == "/Repair") {
      form_.RepairMode = true;
      if (ReleaseNumber(m.ReadMachineValue("Wersja")) > 69) form_.DataDownloadEnabled = false;
      m.view.HideTaskbarButton();
    }
  }
  // Without page encryption (a plain SQLite linked by mistake) the keyed
  // stores would be written in the clear: refuse to run.
  if (CipherVersion().empty()) {
    ShowMessage("store-engine", "The database engine has no page encryption; this build cannot run.",
                MessageKind::Error);
    m.CloseWindow();
    return StartOutcome::Ended;
  }
  const int installed = ReleaseNumber(m.ReadMachineValue("Wersja"));
  if (installed > kInstallerRelease) {
    ShowMessage("newer-release", "Please download current version from " + ServiceHostName(m.settings.serviceHost),
                MessageKind::Error);
    m.CloseWindow();
    return StartOutcome::Ended;
  }
  const std::string machineCode = MachineCodeOf(m.machine, m.settings);
  const bool machineMatch = m.ReadMachineValue("MainCode") == machineCode;
  if (machineMatch || m.ReadUserValue("MainCode") == machineCode || form_.RepairMode) {
    if (machineMatch) {
      m.SetText("edtMail", m.ReadMachineValue("EMAIL"));
      m.SetText("edtTel", m.ReadMachineValue("PUNU"));
    }
    if (form_.RepairMode) {
      InstallButonClick();
      m.view.StartTimer("THide", 100);
    }
  }
  const bool dollar = ReadUserSetting(m.machine, *this, "Control Panel\\International\\", "sCurrency") == "$";
  m.SetText("cbCUR", dollar ? "USD" : "EUR");
  // Only records the choice: the group list is filled later.
  form_.account.region = dollar ? 0 : 1;
  m.view.SetText("rgRegion", RegionItems()[static_cast<std::size_t>(form_.account.region)]);
  return closed_ ? StartOutcome::Ended : StartOutcome::Wizard;
}

void Wizard::Dalej2Click() {
  auto& m = *impl_;
  try {
    m.Show("wstecz2", false);
    if (form_.advanced) m.MoveAll(ConnectionPageControls(), kConnectionOffset);
    m.view.Repaint();
    StopService(m.machine, "vqUpd_SVC");
    for (const char* cls : {"TZELVAROGL", "TAktualizator", "TAktualizatorZV"}) CloseWindowClass(m.machine, cls);
    m.SetText("lblPobieram", "Wait for terminate service");
    m.Show("lblPobieram", true);
    m.Show("Progress", true);
    m.view.SetProgress(0);
    m.view.Repaint();
    const auto began = std::chrono::steady_clock::now();
    std::int64_t position = 0;
    while (FindProcess(m.machine, "UpdGUI.exe") &&
           std::chrono::steady_clock::now() - began < std::chrono::milliseconds(10000) && !ProgramClosing()) {
      m.view.Repaint();
      m.view.SetProgressMax(1000);
      position += 10;
      m.view.SetProgress(position);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ProcessPendingEvents();
    }
    m.Show("lblPobieram", false);
    m.Show("Progress", false);
    if (const auto pid = FindProcess(m.machine, "UpdGUI.exe")) KillProcess(m.machine, *pid);
    if (const auto pid = FindProcess(m.machine, "vantiqo.exe")) KillProcess(m.machine, *pid);
    if (!form_.RepairMode || form_.DataDownloadEnabled) Deinstall(m.machine, *this, false);
    m.Enable("Dalej2", false);
    if (!form_.RepairMode) {
      m.SetText("lblPobieram", "Please wait...");
      m.Show("lblPobieram", true);
      m.view.Repaint();
    }
  } catch (const std::exception& e) {
    // Unguarded steps: the advanced path shows the error, the express path closes.
    if (form_.advanced) {
      ShowMessage("error", e.what(), MessageKind::Error);
    } else {
      m.CloseWindow();
    }
    return;
  }
  RunFirstHalfGuarded();
}

void Wizard::RunFirstHalfGuarded() {
  auto& m = *impl_;
  try {
    if (ProgramClosing()) return;
    m.installFolder = form_.folders.installFolder;
    const InstallFolders folders = CreateFolders(m.machine, *this, form_.folders);
    m.dataFolder = folders.data;
    CreateRegistrationStore(m.machine,
                            MachineRegistrationInput(m.machine, form_.account.email, form_.account.phone,
                                                     folders.dataData, NowLocal()),
                            m.settings.regStorePassword);
    ServiceSession session(m.settings.serviceHost, form_.proxy, m.cookies);
    ServiceContext ctx{m.machine, *this, session, m.settings, form_.RepairMode};
    if (!SendRegistration(ctx, form_.account, form_.proxy)) {
      m.SetText("lbl1", ExpandLineBreaks(
                            "Installation was unsuccesful\\nCheck the Internet connection and system date correctness"));
      m.SetColour("lbl1", Colour::Red);
      for (const char* name : {"lbl2", "lbl3", "lbl4", "wstecz1", "wstecz2", "Pobieram", "Progress", "lblPobieram",
                               "Dalej3"}) {
        m.Show(name, false);
      }
      m.ShowAtInstallPlace("Dalej4");
      for (const char* name : {"lbl1", "lbl2", "lbl3", "lbl4"}) m.MoveBy(name, -kFinishOffset);
      return;
    }
    const SourceFile installer = m.runningInstaller.empty()
                                     ? SourceFile::Host(std::filesystem::read_symlink("/proc/self/exe"))
                                     : SourceFile::Host(m.runningInstaller);
    if (!PrepareInstallFolder(m.machine, m.installFolder, folders.backup, installer, form_.RepairMode)) return;
    ExtractPortfolioStore(m.machine, folders.data, GetUserPath(m.machine, *this));
    ExtractUpdaterService(m.machine, m.installFolder);
    InitialValuesInput initial;
    initial.account = form_.account;
    initial.proxy = form_.proxy;
    initial.folders = form_.folders;
    initial.dataFolder = folders.data;
    initial.backupFolder = folders.backup;
    initial.webAddress = m.settings.productWebAddress;
    initial.repairMode = form_.RepairMode;
    WriteInitialValues(m.machine, initial);
    RejestrujRozszerzenie(m.machine, m.installFolder);

    try {
      // A store that cannot be opened is shown by OpenSettingsStore; later steps fail on their own.
      OpenSettingsStore(m.machine, *this, SettingsStorePath(GetAllUserPath(m.machine, *this)), m.store);
      const ProgramFolders programFolders{m.installFolder, folders.data};
      FetchFileList(ctx, m.store);
      std::vector<std::string> plan;
      SyncProgramFiles(ctx, m.store, programFolders, false, plan);
      for (const auto& name : plan) AppendDownloadRow(name, name, ExpandLineBreaks("waiting..."));
      if (!FetchGroupCatalogue(ctx, m.store, folders.data)) {
        m.catalogueFailed = true;
        ShowMessage("catalogue-failed",
                    ReplaceAll(ExpandLineBreaks("The problem with Internet connection occured.\\nVisit %s, download "
                                                "the newest version of the program and try again."),
                               "%s", ServiceHostName(m.settings.serviceHost)),
                    MessageKind::Error);
        m.SetText("lbl1", ExpandLineBreaks("Installation was unsuccesful"));
        m.SetColour("lbl1", Colour::Red);
        for (const char* name : {"lbl2", "lbl3", "lbl4", "wstecz1", "wstecz2"}) m.Show(name, false);
      }
      m.PlaceAt("ListaInwestycji", 95, 71, 506, 147);
      m.Show("ListaInwestycji", true);
      m.PlaceAt("rgRegion", 95, 219);
      m.Show("rgRegion", true);
      m.PlaceAt("SuggestBtn", 445, 220);
      m.Show("SuggestBtn", true);
    } catch (const std::exception& e) {
      AddLogLine(e.what());
    }
    m.Show("Dalej2", false);
    m.ShowAtInstallPlace("Dalej3");
    m.SetText("lblPobieram", "");
    if (!form_.RepairMode) m.view.Repaint();
  } catch (const std::exception& e) {
    AddLogLine(e.what());  // the run stops here; only "Cancel" works
  }
}

void Wizard::Dalej3Click() {
  auto& m = *impl_;
  for (const char* name : {"rgRegion", "SuggestBtn", "Dalej3", "ListaInwestycji"}) m.Show(name, false);
  m.PlaceAt("Pobieram", 95, 71, 506, 147);
  m.Show("Pobieram", true);
  StartDownloadRun();
}

void Wizard::StartDownloadRun() {
  auto& m = *impl_;
  try {
    CommitGroupSelection();
    if (!form_.RepairMode) {
      m.Show("Progress", true);
      m.Show("lblPobieram", true);
    }
    ServiceSession session(m.settings.serviceHost, form_.proxy, m.cookies);
    ServiceContext ctx{m.machine, *this, session, m.settings, form_.RepairMode};
    const ProgramFolders programFolders{m.installFolder, m.dataFolder};
    std::vector<std::string> plan;
    SyncProgramFiles(ctx, m.store, programFolders, true, plan);
    for (int extra = 0; extra < 3 && !m.machine.FileExists(m.installFolder + "vantiqo.exe") && !ProgramClosing();
         ++extra) {
      FetchFileList(ctx, m.store);
      SyncProgramFiles(ctx, m.store, programFolders, true, plan);
    }
    if (form_.DataDownloadEnabled) {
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
      m.downloader->SetLogFileName(
          InstallRunLogName(NowLocal(), m.machine.UserRegionalFormats().longTimeFormat));
      m.downloader->OnTerminate = [this] { ShowFinishPage(); };
      m.downloader->Start();
    } else {
      FixIndeksLinks(m.store);
      ShowFinishPage();
    }
  } catch (const std::exception& e) {
    AddLogLine(e.what());
  }
}

void Wizard::ShowFinishPage() {
  auto& m = *impl_;
  for (const char* name : {"Pobieram", "Progress", "lblPobieram", "Dalej3"}) m.Show(name, false);
  m.ShowAtInstallPlace("Dalej4");
  m.Show("ExitButton", false);
  for (const char* name : {"lbl1", "lbl2", "lbl3", "lbl4", "cbRun", "lblRun"}) m.MoveBy(name, -kFinishOffset);
  m.store.Close();
  m.machine.ChangeDirectory(m.installFolder);
  if (FindServiceState(m.machine, "vantiqo Updater Service") != 0) {
    m.machine.LaunchService("vQUpd_SVC");
  } else {
    m.machine.RunCommandLine("cmd.exe /c vqSVC /install /silent");
  }
  m.machine.ShellOpen(m.installFolder + "UpdGUI.exe", " SLEEP_OFF");
  m.machine.NotifyAssociationsChanged();
  form_.FinishReached = true;
  if (form_.RepairMode) {
    m.SetChecked("cbRun", false);
    m.view.ShowUpdateNotice();
    m.CloseWindow();
  }
}

void Wizard::Dalej4Click() {
  auto& m = *impl_;
  if (m.controls["cbRun"].checked && form_.FinishReached) m.machine.ShellOpen(m.installFolder + "vantiqo.exe", "");
  m.CloseWindow();
}

void Wizard::WaitForDownloader() {
  if (impl_->downloader) impl_->downloader->Wait();
}

}  // namespace vq
