// vantiqo_install_cli: the installer driven from the command line.
#include <iostream>

#include "cli/cli_machine.h"
#include "cli/cli_options.h"
#include "cli/terminal_view.h"
#include "common/local_clock.h"
#include "common/settings.h"
#include "common/text.h"
#include "install/controls.h"
#include "install/wizard.h"

namespace vq {
namespace {

int Finish(int code, const std::string& outcome) {
  std::cerr << "outcome: " << outcome << " (exit " << code << ")\n";
  return code;
}

// The exit status and closing words of each way the run ends. A run that
// has not ended when the driver has nothing more to do has stopped.
int Finish(InstallOutcome outcome, const InstallShortfall& shortfall = {}) {
  switch (outcome) {
    case InstallOutcome::Success:
      return Finish(kExitSuccess, "installation successful");
    case InstallOutcome::PartlyInstalled:
      for (const auto& name : shortfall.programFiles) std::cerr << "failed program file: " << name << "\n";
      for (const auto& name : shortfall.groups) std::cerr << "failed group: " << name << "\n";
      return Finish(kExitPartlyInstalled, "installed, but some files or groups failed");
    case InstallOutcome::InputCheckFailed:
      return Finish(kExitInputCheck, "the input check failed");
    case InstallOutcome::LicenceNotAccepted:
      return Finish(kExitLicence, "licence not accepted");
    case InstallOutcome::RegistrationFailed:
      return Finish(kExitRegistration, "registration failed");
    case InstallOutcome::CatalogueFailed:
      return Finish(kExitCatalogue, "installation was unsuccessful");
    case InstallOutcome::NewerRelease:
      return Finish(kExitNewerRelease, "a newer release is installed");
    case InstallOutcome::AnotherInstallation:
      return Finish(kExitAnotherInstaller, "another installation is running");
    case InstallOutcome::UninstallFinished:
      return Finish(kExitSuccess, "uninstall finished");
    case InstallOutcome::ServiceStarted:
      return Finish(kExitSuccess, "updater service started");
    case InstallOutcome::RepairFinished:
      return Finish(kExitSuccess, "repair finished");
    case InstallOutcome::Stopped:
    case InstallOutcome::Running:
      break;
  }
  return Finish(kExitStopped, "the run stopped");
}

// How the wizard's run ended, with the reason when it stopped on its own:
// without --verbose the terminal shows no log line.
int Finish(const Wizard& wizard) {
  if (wizard.Outcome() == InstallOutcome::Stopped && !wizard.StopReason().empty())
    std::cerr << "error: " << wizard.StopReason() << "\n";
  return Finish(wizard.Outcome(), wizard.Shortfall());
}

int RegionIndex(const std::string& name) {
  if (name == "USA") return 0;
  if (name == "India") return 2;
  if (name == "Other") return 3;
  return 1;
}

constexpr const char* kRegionNames[] = {"USA", "Europe", "India", "Other"};

// The group page lists the chosen region's groups only; when `name` is a
// group of other regions, say which, with each region's group count.
void ExplainOtherRegions(Wizard& wizard, const std::string& name) {
  const int chosen = wizard.Form().account.region;
  std::vector<std::string> holding;
  std::string counts;
  for (int region = 0; region < 4; ++region) {
    wizard.rgRegionClick(region);
    bool has = false;
    for (const auto& row : wizard.Form().groups) has = has || row.caption == name;
    if (has) holding.emplace_back(kRegionNames[region]);
    counts += std::string(counts.empty() ? "" : ", ") + kRegionNames[region] + " " +
              std::to_string(wizard.Form().groups.size());
  }
  wizard.rgRegionClick(chosen);
  if (holding.empty()) return;
  std::string regions;
  for (const auto& region : holding) regions += (regions.empty() ? "" : ", ") + region;
  std::cerr << "\"" << name << "\" is a group of --region " << regions
            << "; the group page (and --groups all) shows the chosen region's groups only.\n"
            << "groups per region: " << counts << "\n";
}

// The account page and, with any advanced option, the folder and connection
// pages, as the options fill them in.
void DriveAccountPages(Wizard& wizard, const CliOptions& o) {
  const std::string email = o.email.value_or("");
  wizard.TextEdited(ctl::edtMail, email);
  wizard.TextEdited(ctl::edtPassword, o.retype.value_or(email));
  if (o.currency) wizard.CurrencyChosen(*o.currency);
  if (o.region) wizard.rgRegionClick(RegionIndex(*o.region));
  if (o.Advanced()) wizard.CheckToggled(ctl::cbAdv, true);
  wizard.InstallButonClick();
  if (wizard.Outcome() != InstallOutcome::Running || !o.Advanced()) return;
  if (o.installDir) wizard.TextEdited(ctl::KatalogEXE, *o.installDir);
  if (o.noDesktop) wizard.CheckToggled(ctl::cbpulpit, false);
  if (o.noStartMenu) wizard.CheckToggled(ctl::cbstart, false);
  if (o.noTaskbar) wizard.CheckToggled(ctl::cbfast, false);
  wizard.Dalej1Click();
  if (o.proxy) {
    if (!wizard.Control(ctl::cbProxy).checked) wizard.CheckToggled(ctl::cbProxy, true);
    wizard.TextEdited(ctl::edtProxy, o.proxy->substr(0, o.proxy->rfind(':')));
    wizard.TextEdited(ctl::edtPort, o.proxy->substr(o.proxy->rfind(':') + 1));
  }
  wizard.Dalej2Click();
}

// Ticks the groups the option names ("all", "none" or a comma list); false,
// after saying which groups the page has, when a name is not among them.
bool ChooseGroups(Wizard& wizard, const std::string& groups) {
  if (groups == "all") {
    wizard.Zaznaczwszystko1Click();
    return true;
  }
  if (groups == "none") return true;
  for (const auto& name : SplitText(groups, ',')) {
    int found = -1;
    for (std::size_t i = 0; i < wizard.Form().groups.size(); ++i) {
      if (wizard.Form().groups[i].caption == name) found = static_cast<int>(i);
    }
    if (found < 0) {
      std::cerr << "no group \"" << name << "\" on this page; the groups are:\n";
      for (const auto& row : wizard.Form().groups) std::cerr << "  " << row.caption << "\n";
      ExplainOtherRegions(wizard, name);
      return false;
    }
    wizard.GroupRowSelected(found);
    if (wizard.Form().groups[static_cast<std::size_t>(found)].picture == 0) wizard.ListaInwestycjiClick();
  }
  return true;
}

int Run(const std::vector<std::string>& args) {
  const CliOptions o = ParseCliOptions(args);
  if (!o.error.empty()) {
    std::cerr << o.error << "\n" << CliUsage();
    return Finish(kExitUsage, "usage error");
  }
  Settings settings = Settings::FromEnvironment();
  if (o.serviceHost) settings.serviceHost = *o.serviceHost;
  const CliMachine chosen = OpenCliMachine(o.machineRoot);
  if (!chosen.machine) {
    std::cerr << chosen.error << "\n" << CliUsage();
    return Finish(kExitUsage, "usage error");
  }
  Machine& machine = *chosen.machine;

  DialogAnswers answers;
  if (o.acceptLicence) answers.Always(dialog::kLicence, DialogAnswer::Yes());
  if (o.yes) answers.Always("uninstall", DialogAnswer::Yes());
  TerminalView view(o.verbose);
  view.SetDialogAnswers(&answers);
  std::vector<std::string> wizardArgs;
  if (!o.mode.empty()) wizardArgs.push_back(o.mode);
  Wizard wizard(machine, settings, view, wizardArgs);
  if (!wizard.ClaimInstance()) return Finish(wizard);
  wizard.FormCreate();
  if (wizard.Outcome() != InstallOutcome::Running) return Finish(wizard);
  // A repair has run its first half during start-up.
  if (!wizard.Form().RepairMode) DriveAccountPages(wizard, o);
  // Still running here means the group page waits.
  if (wizard.Outcome() != InstallOutcome::Running) return Finish(wizard);

  // Without the catalogue the page lists no group to choose: the run goes on
  // to the finish page that says the installation failed, as in the window.
  const std::string groups = wizard.CatalogueFailed() ? "none" : o.groups.value_or("none");
  if (!ChooseGroups(wizard, groups)) return Finish(kExitUsage, "unknown group");
  wizard.Dalej3Click();
  view.PumpUntil([&] { return wizard.Form().FinishReached || wizard.Closed(); });
  wizard.WaitForDownloader();
  if (wizard.Form().FinishReached && !wizard.Closed()) {
    if (wizard.Control(ctl::cbRun).checked != o.start) wizard.lblRunClick();
    wizard.Dalej4Click();
  }
  return Finish(wizard);
}

}  // namespace
}  // namespace vq

int main(int argc, char** argv) {
  vq::PinLocalTimeZone();
  vq::PrepareConsole();
  const std::vector<std::string> args = vq::CliArguments(argc, argv);
  try {
    return vq::Run(args);
  } catch (const std::exception& e) {
    std::cerr << "error: " << e.what() << "\n";
    return vq::Finish(vq::kExitStopped, "the run stopped");
  }
}
