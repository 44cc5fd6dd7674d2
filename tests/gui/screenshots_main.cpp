// Renders every page of the wizard from the offscreen window into PNG files:
//   QT_QPA_PLATFORM=offscreen wizard_screenshots <folder>
// The run goes through a fresh sandbox machine and the stand-in service.
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <memory>

#include "common/settings.h"
#include "common/user_interface.h"
#include "install/wizard.h"
#include "platform/sandbox/sandbox_machine.h"
#include "standin_fixture.h"
#include "wizard/controller_events.h"
#include "wizard/qt/dialogs.h"
#include "wizard/qt/wizard_window.h"

namespace {

QString g_folder;
// A name enters only once its file is written, so the size of the set at the end tells whether any
// picture is missing.
QSet<QString> g_written;

// The first picture of a name wins. The agreement comes up in both runs, and the second showing is
// skipped here. A failed write is reported but does not stop the run.
void Save(QWidget* widget, const char* name) {
  if (g_written.contains(QLatin1String(name))) return;
  const QString path = g_folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png");
  if (widget->grab().save(path)) {
    g_written.insert(QLatin1String(name));
    std::printf("%s\n", qPrintable(path));
  } else {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  }
}

// One installer on its own machine and service.
struct Run {
  // Outlives the destructor's body along with the service, so the machine's files are still there
  // while the downloader and the processes are ended.
  QTemporaryDir dir;
  std::unique_ptr<vq::SandboxMachine> machine;
  vq::standin::StandinFixture service;
  std::unique_ptr<vq::gui::WizardWindow> window;
  std::unique_ptr<vq::Wizard> wizard;
  std::unique_ptr<vq::gui::ControllerEvents> events;
  vq::DialogAnswers answers;

  explicit Run(const char* faults) {
    // The flag is global and the previous Run's destructor leaves it true, so it is cleared before
    // a new wizard is made.
    vq::SetProgramClosing(false);
    machine =
        std::make_unique<vq::SandboxMachine>(std::filesystem::path(dir.path().toStdString()) / "machine");
    service.SetFaults(faults);
    auto settings = vq::Settings::FromEnvironment();
    settings.serviceHost = service.ServiceHost();
    window = std::make_unique<vq::gui::WizardWindow>();
    wizard = std::make_unique<vq::Wizard>(*machine, settings, *window, std::vector<std::string>{});
    events = std::make_unique<vq::gui::ControllerEvents>(*wizard);
    window->SetEvents(events.get());
    // Modal windows: the licence, privacy and update windows are photographed
    // while open, then answered; every message gets its first button.
    answers.Otherwise(vq::DialogAnswer::WhenShown());
    answers.onShown = [this](std::string_view id) {
      if (id == vq::dialog::kLicence) {
        // "Yes" is chosen before the picture, so it shows the accepted state. "Next >>>" is not
        // clicked here; the window is left to the board, as the other two are.
        window->Licence()->Accept()->click();
        Save(window->Licence(), "licence");
      } else if (id == vq::dialog::kPrivacyPolicy) {
        Save(window->Privacy(), "privacy");
      } else if (id == vq::dialog::kUpdateNotice) {
        Save(window->UpdateNotice(), "update_notice");
      }
    };
    window->SetDialogAnswers(&answers);
    // Must be in place before the form is created, which picks the starting currency and region
    // from it.
    machine->WriteString(vq::RegRoot::CurrentUser, "Control Panel\\International", "sCurrency",
                         "\xE2\x82\xAC");
    vq::gui::RunFormCreate(*wizard);
    window->ShowCentred();
    if (!QTest::qWaitForWindowExposed(window.get())) std::fprintf(stderr, "window not exposed\n");
  }
  // The flag comes first so a running download can give up, then the wait, and only then are the
  // objects taken down, each before the one it was built on.
  ~Run() {
    vq::SetProgramClosing(true);
    wizard->WaitForDownloader();
    events.reset();
    wizard.reset();
    window.reset();
    machine->EndAllProcesses();
  }
  QWidget* W(const char* name) const { return window->Control(name); }
  void Click(const char* name) { QTest::mouseClick(W(name), Qt::LeftButton); }
  void Type(const char* mail) {
    QTest::keyClicks(W("edtMail"), mail);
    QTest::keyClicks(W("edtPassword"), mail);
  }
  // Polls every 20 ms while the event loop runs, so 20000 ms means at most 1000 waits. The
  // condition is asked once more at the end, so one met during the last wait still counts.
  bool WaitFor(const std::function<bool()>& done, int ms) {
    for (int waited = 0; waited < ms && !done(); waited += 20) QTest::qWait(20);
    return done();
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Instalator"));
  g_folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
  // Makes missing parent folders too; Save does not create any.
  QDir().mkpath(g_folder);

  {
    // The delay keeps the download going long enough to be photographed. The block ends this Run
    // before the next begins, as both use the same closing flag.
    Run run("data delay * 1500\n");
    Save(run.window.get(), "account");
    // The picture is taken inside this click, by the callback that runs while the window is open.
    // The agreement and the update notice work the same way.
    QTest::mouseClick(run.W("lblPP"), Qt::LeftButton);  // privacy policy
    run.Type("jan.kowalski@example.com");
    QTest::mouseClick(run.W("cbAdv"), Qt::LeftButton);
    run.Click("InstallButon");  // licence agreement
    Save(run.window.get(), "folder");
    run.Click("Dalej1");
    Save(run.window.get(), "connection");
    run.Click("Dalej2");
    auto* groups = qobject_cast<QTreeWidget*>(run.W("ListaInwestycji"));
    // Ticks the first two groups, or fewer if the list is shorter.
    for (int row = 0; row < std::min(2, groups->topLevelItemCount()); ++row) {
      QTest::mouseClick(groups->viewport(), Qt::LeftButton, {},
                        groups->visualItemRect(groups->topLevelItem(row)).center());
    }
    Save(run.window.get(), "group");
    run.Click("Dalej3");
    auto* downloads = qobject_cast<QTreeWidget*>(run.W("Pobieram"));
    // Waits for some row to reach picture 3 or higher, so that the page is caught with a download
    // under way.
    run.WaitFor(
        [&] {
          for (int i = 0; i < downloads->topLevelItemCount(); ++i)
            if (downloads->topLevelItem(i)->data(0, Qt::UserRole).toInt() >= 3) return true;
          return false;
        },
        20000);
    QTest::qWait(200);
    Save(run.window.get(), "download");
    run.WaitFor([&] { return !run.W("Dalej4")->isHidden(); }, 60000);
    Save(run.window.get(), "finish");
    run.window->ShowUpdateNotice();  // update notice
  }
  {
    Run run("register refuse 1\n");
    run.Type("jan.kowalski@example.com");
    run.Click("InstallButon");
    Save(run.window.get(), "failure");
  }
  // The second Run's destructor has left the flag raised.
  vq::SetProgramClosing(false);
  std::printf("%d pictures\n", static_cast<int>(g_written.size()));
  // Ten names are saved in all: seven pages in the first run counting the account page and the
  // failure page of the second, and the three modal windows. Fewer gives exit code 1.
  return g_written.size() == 10 ? 0 : 1;
}
