// vantiqo_install_cli: the installer driven from the command line.
#include <iostream>

#include "cli/cli_options.h"
#include "cli/terminal_view.h"
#include "common/settings.h"
#include "common/text.h"
#include "install/wizard.h"
#include "platform/sandbox/sandbox_machine.h"

namespace vq {
namespace {

int Finish(int code, const std::string& outcome) {
  std::cerr << "outcome: " << outcome << " (exit " << code << ")\n";
  return code;
}

bool HasMessage(const TerminalView& view, std::string_view prefix) {
  for (const auto& id : view.MessageIds()) {
    if (id.rfind(prefix, 0) == 0) return true;
  }
  return false;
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

int Run(const std::vector<std::string>& args) {
  const CliOptions o = ParseCliOptions(args);
  if (!o.error.empty()) {
    std::cerr << o.error << "\n" << CliUsage();
    return Finish(kExitUsage, "usage error");
  }
  Settings settings = Settings::FromEnvironment();
  if (o.serviceHost) settings.serviceHost = *o.serviceHost;
  const auto root = o.machineRoot ? std::filesystem::path(*o.machineRoot) : SandboxMachine::DefaultRoot();
  SandboxMachine machine(root);

  TerminalAnswers answers;
  answers.acceptLicence = o.acceptLicence;
  if (o.yes) answers.uninstallYes = true;
  answers.verbose = o.verbose;
  TerminalView view(answers);
  std::vector<std::string> wizardArgs;
  if (!o.mode.empty()) wizardArgs.push_back(o.mode);
  Wizard wizard(machine, settings, view, wizardArgs);
  if (!ClaimInstallerInstance(machine, wizard)) {
    return Finish(kExitAnotherInstaller, "another installation is running");
  }

  if (wizard.FormCreate() == StartOutcome::Ended) {
    if (HasMessage(view, "newer-release")) return Finish(kExitNewerRelease, "a newer release is installed");
    if (o.mode == "UNINSTALL") return Finish(kExitSuccess, "uninstall finished");
    if (o.mode == "SERVICE") return Finish(kExitSuccess, "updater service started");
    return Finish(kExitSuccess, "repair finished");
  }

  if (!wizard.Form().RepairMode) {
    const std::string email = o.email.value_or("");
    wizard.TextEdited("edtMail", email);
    wizard.TextEdited("edtPassword", o.retype.value_or(email));
    if (o.currency) wizard.CurrencyChosen(*o.currency);
    if (o.region) wizard.rgRegionClick(RegionIndex(*o.region));
    if (o.Advanced()) wizard.CheckToggled("cbAdv", true);
    wizard.InstallButonClick();
    if (HasMessage(view, "email-") || HasMessage(view, "password-")) {
      return Finish(kExitInputCheck, "the input check failed");
    }
    if (HasMessage(view, "licence-required")) return Finish(kExitLicence, "licence not accepted");
    if (o.Advanced()) {
      if (o.installDir) wizard.TextEdited("KatalogEXE", *o.installDir);
      if (o.noDesktop) wizard.CheckToggled("cbpulpit", false);
      if (o.noStartMenu) wizard.CheckToggled("cbstart", false);
      if (o.noTaskbar) wizard.CheckToggled("cbfast", false);
      wizard.Dalej1Click();
      if (o.proxy) {
        if (!wizard.Control("cbProxy").checked) wizard.CheckToggled("cbProxy", true);
        wizard.TextEdited("edtProxy", o.proxy->substr(0, o.proxy->rfind(':')));
        wizard.TextEdited("edtPort", o.proxy->substr(o.proxy->rfind(':') + 1));
      }
      wizard.Dalej2Click();
    }
  }
  if (wizard.Closed()) return Finish(kExitStopped, "the run stopped");
  if (wizard.Control("Dalej4").visible && !wizard.Control("Dalej3").visible) {
    return Finish(kExitRegistration, "registration failed");
  }
  if (!wizard.Control("Dalej3").visible) return Finish(kExitStopped, "the run stopped");

  // The group page.
  const std::string groups = o.groups.value_or("none");
  if (groups == "all") {
    wizard.Zaznaczwszystko1Click();
  } else if (groups != "none") {
    for (const auto& name : SplitText(groups, ',')) {
      int found = -1;
      for (std::size_t i = 0; i < wizard.Form().groups.size(); ++i) {
        if (wizard.Form().groups[i].caption == name) found = static_cast<int>(i);
      }
      if (found < 0) {
        std::cerr << "no group \"" << name << "\" on this page; the groups are:\n";
        for (const auto& row : wizard.Form().groups) std::cerr << "  " << row.caption << "\n";
        ExplainOtherRegions(wizard, name);
        return Finish(kExitUsage, "unknown group");
      }
      wizard.GroupRowSelected(found);
      if (wizard.Form().groups[static_cast<std::size_t>(found)].picture == 0) wizard.ListaInwestycjiClick();
    }
  }
  wizard.Dalej3Click();
  view.PumpUntil([&] { return wizard.Form().FinishReached || wizard.Closed(); });
  wizard.WaitForDownloader();
  if (!wizard.Form().FinishReached) return Finish(kExitStopped, "the run stopped");
  const bool success = wizard.Control("lbl1").text == "Installation successful!";
  if (!wizard.Closed()) {
    if (wizard.Control("cbRun").checked != o.start) wizard.lblRunClick();
    wizard.Dalej4Click();
  }
  if (!success) return Finish(kExitCatalogue, "installation was unsuccessful");
  return Finish(kExitSuccess, "installation successful");
}

}  // namespace
}  // namespace vq

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    return vq::Run(args);
  } catch (const std::exception& e) {
    std::cerr << "error: " << e.what() << "\n";
    return vq::Finish(vq::kExitStopped, "the run stopped");
  }
}
