// Program entry of Vantiqo_Install: the user's locale, the title "Instalator",
// the wizard window with its dialogs, start-up (FormCreate) and the message loop.
#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <clocale>
#include <memory>
#include <string>
#include <vector>

#include "common/local_clock.h"
#include "common/settings.h"
#include "common/user_interface.h"
#include "install/wizard.h"
#include "platform/sandbox/sandbox_machine.h"
#include "wizard/controller_events.h"
#include "wizard/probed_view.h"
#include "wizard/qt/application_identity.h"
#include "wizard/qt/stall_heartbeat.h"
#include "wizard/qt/wizard_window.h"
#include "wizard/stall_probe.h"

int main(int argc, char** argv) {
  vq::PinLocalTimeZone();
  QApplication app(argc, argv);  // takes Qt's own options out of argv
  std::setlocale(LC_ALL, "");
  QLocale::setDefault(QLocale::system());
  vq::gui::SetApplicationIdentity();
  // The program ends when the wizard says so (its window's Closed signal).
  QApplication::setQuitOnLastWindowClosed(false);

  std::unique_ptr<vq::SandboxMachine> machine;
  try {
    machine = std::make_unique<vq::SandboxMachine>(vq::SandboxMachine::DefaultRoot());
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, QStringLiteral("Instalator"), QString::fromUtf8(e.what()));
    return 1;
  }

  std::vector<std::string> arguments(argv + 1, argv + argc);

  // VANTIQO_STALL_LOG=FILE: the event loop's stalls per phase; outlives the window.
  const auto stallProbe = vq::gui::StallProbe::FromEnvironment();

  // The window, then the licence, update notice and privacy windows it owns;
  // the controller draws it through the probe, which the window reports to.
  vq::gui::WizardWindow window;
  std::unique_ptr<vq::gui::StallHeartbeat> heartbeat;
  if (stallProbe) heartbeat = std::make_unique<vq::gui::StallHeartbeat>(*stallProbe);
  vq::gui::ProbedView probed(window, stallProbe.get());
  vq::Wizard wizard(*machine, vq::Settings::FromEnvironment(), probed, std::move(arguments));
  if (!vq::ClaimInstallerInstance(*machine, wizard)) return 1;
  window.SetHostPathMapper(
      [&machine](const std::filesystem::path& host) { return machine->WindowsPathOf(host); },
      machine->HostPath("C:\\"));
  vq::gui::ControllerEvents events(wizard);
  probed.SetEvents(&events);
  window.SetEvents(&probed);
  QObject::connect(&window, &vq::gui::WizardWindow::Closed, &app, &QCoreApplication::quit,
                   Qt::QueuedConnection);

  int result = 0;
  if (vq::gui::RunFormCreate(wizard) == vq::StartOutcome::Wizard && !window.Closing()) {
    window.ShowCentred();
    result = app.exec();
  }
  // Whatever ended the loop, requests and hand-offs give up now, so the
  // downloader (joined by the wizard's destructor) ends promptly.
  vq::SetProgramClosing(true);
  window.SetEvents(nullptr);
  return result;
}
