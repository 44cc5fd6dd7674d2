// Window titles and frame hints as a window manager reads them: on a private
// Xvfb server, through xprop. Titles in Qt's own widgets ("Setup") are not
// enough: the platform may append the application's name on the way out.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "gui_test_support.h"
#include "wizard/qt/application_identity.h"
#include "wizard/qt/dialogs.h"
#include "wizard/qt/wizard_window.h"

// Starts a private X server, shows the wizard's windows on it and compares what xprop reads back
// with the expected captions and frame hints. main brings the server up before QApplication, which
// takes the display and platform plugin from the environment. Two tests run the built program as a
// child process: one looks for its window on the server, the other follows the log file it writes.
// The remaining tests open the windows inside this process. The helpers turn xprop's text into
// values and return an empty or marked result when a property is missing, so the comparison after
// them fails instead of the parsing.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// An Xvfb server on a display number it chooses itself (-displayfd), ended
// with the test program.
class XvfbServer {
 public:
  XvfbServer() {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) return;
    installed_ = true;
    // The pipe carries the display number back. Its write end is inherited by the child under the
    // same descriptor number, which is why that number can be passed as text after -displayfd.
    int fds[2];
    if (::pipe(fds) != 0) return;
    const std::string program = xvfb.toStdString();
    const std::string displayFd = std::to_string(fds[1]);
    const char* argv[] = {program.c_str(), "-displayfd", displayFd.c_str(), "-nolisten", "tcp",
                          "-screen",       "0",          "1024x768x24",     nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned =
        posix_spawn(&pid_, program.c_str(), &actions, nullptr, const_cast<char* const*>(argv), environ);
    // With the parent's copy of the write end closed as well, a server that exits early leaves the
    // pipe without a writer, and the read loop sees the end at once instead of waiting out its 20
    // s.
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
      // A failed spawn leaves pid_ unspecified, so it goes back to -1, the value at which the
      // destructor does nothing.
      pid_ = -1;
      ::close(fds[0]);
      return;
    }
    // The server writes its display number once it accepts connections.
    std::string number;
    const auto until = Clock::now() + std::chrono::seconds(20);
    pollfd readable{fds[0], POLLIN, 0};
    while (Clock::now() < until && ::poll(&readable, 1, 200) >= 0) {
      // When the 200 ms pass without data, poll returns 0 with revents cleared, and the loop goes
      // round to look at the deadline again.
      if (!(readable.revents & (POLLIN | POLLHUP))) continue;
      char c = 0;
      // Reading byte by byte stops exactly at the newline: "99\n" gives the display ":99". An end
      // of file before the first digit leaves the display empty, which RequireServer reports as a
      // failed start.
      if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    ::close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~XvfbServer() {
    // kill with 0 or -1 would signal the whole process group or every process this user may
    // signal, so nothing is sent without a real child.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    const auto until = Clock::now() + std::chrono::seconds(5);
    // waitpid returns 0 while the child still runs and reaps it once it has ended. After 5 s
    // SIGKILL follows, and the blocking wait then collects the child so that no zombie stays
    // behind.
    while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
      if (Clock::now() > until) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  bool Installed() const { return installed_; }
  const std::string& Display() const { return display_; }

 private:
  // Set as soon as the executable is found, even if starting it fails later. That separates a
  // machine without Xvfb, where the tests skip, from a server that gives no display, which is a
  // failure.
  bool installed_ = false;
  pid_t pid_ = -1;
  std::string display_;
};

XvfbServer* server = nullptr;

// Runs an X client program of x11-utils; its output, or nothing after 10 s.
std::optional<QString> RunXTool(const QString& tool, const QStringList& arguments) {
  QProcess process;
  // The tool inherits this process's environment, so it talks to the server whose DISPLAY main has
  // set.
  process.start(tool, arguments);
  // waitForFinished also returns false when the tool cannot be started, so a missing program, a
  // time-out, a crash and a non-zero exit code all end in nullopt.
  if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    process.kill();
    process.waitForFinished(1000);
    return std::nullopt;
  }
  return QString::fromUtf8(process.readAllStandardOutput());
}

QString Property(WId window, const char* name) {
  const auto out = RunXTool(QStringLiteral("xprop"),
                            {QStringLiteral("-id"), QString::number(window), QString::fromLatin1(name)});
  return out.value_or(QString());
}

// The window's title as window managers show it.
QString NetWmName(WId window) {
  const QString line = Property(window, "_NET_WM_NAME");
  // xprop prints the title in quotes, as in _NET_WM_NAME(UTF8_STRING) = "Setup". Cutting between
  // the first and the last quote keeps quotes inside a title, and an empty title gives an empty
  // string.
  const auto first = line.indexOf(QLatin1Char('"'));
  const auto last = line.lastIndexOf(QLatin1Char('"'));
  // Without a pair of quotes the raw xprop line is returned in a marker, so a failed comparison
  // shows what was read.
  if (first < 0 || last <= first) return QStringLiteral("<none: %1>").arg(line.trimmed());
  return line.mid(first + 1, last - first - 1);
}

// flags, functions, decorations, input mode, status.
std::vector<unsigned> MotifHints(WId window) {
  const QString line = Property(window, "_MOTIF_WM_HINTS");
  std::vector<unsigned> values;
  const auto equals = line.indexOf(QLatin1Char('='));
  if (equals < 0) return values;
  // Base 0 lets toUInt accept the 0x prefix: "= 0x3, 0x4, 0x0, 0x0, 0x0" becomes {3, 4, 0, 0, 0}.
  // A missing property has no equals sign and gives an empty vector, so callers check the size
  // before indexing.
  for (const QString& part : line.mid(equals + 1).split(QLatin1Char(',')))
    values.push_back(part.trimmed().toUInt(nullptr, 0));
  return values;
}

constexpr unsigned kHintsFunctions = 1u << 0;
constexpr unsigned kHintsDecorations = 1u << 1;
constexpr unsigned kFunctionMove = 1u << 2;
// The same bit value as kFunctionMove, but for another word: functions are tested in hints[1],
// decorations in hints[2]. The two kHints bits belong to hints[0] and tell which of those words
// count.
constexpr unsigned kDecorationResizeHandle = 1u << 2;
constexpr unsigned kDecorationMenu = 1u << 4;
constexpr unsigned kDecorationMinimise = 1u << 5;
constexpr unsigned kDecorationMaximise = 1u << 6;

}  // namespace

class X11WindowTests : public QObject {
  Q_OBJECT

  void RequireServer() {
    if (server == nullptr || !server->Installed()) QSKIP("Xvfb is not installed (package xvfb)");
    if (server->Display().empty()) QFAIL("Xvfb did not start within 20 s");
    if (QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty())
      QSKIP("xprop is not installed (package x11-utils)");
  }

  // The frame offers moving only; minimum and maximum size are the same.
  void ExpectMoveOnlyFixedFrame(QWidget* window) {
    const std::vector<unsigned> hints = MotifHints(window->winId());
    QCOMPARE(hints.size(), std::size_t{5});
    QVERIFY(hints[0] & kHintsFunctions);
    // Compared as a whole rather than by bit, so one further permitted function, such as resizing
    // or closing, fails the test.
    QCOMPARE(hints[1], kFunctionMove);
    if (hints[0] & kHintsDecorations) {
      for (unsigned decoration :
           {kDecorationResizeHandle, kDecorationMenu, kDecorationMinimise, kDecorationMaximise})
        QVERIFY(!(hints[2] & decoration));
    }
    const QString sizes = Property(window->winId(), "WM_NORMAL_HINTS");
    const QRegularExpression minimum(QStringLiteral("minimum size: (\\d+) by (\\d+)"));
    const QRegularExpression maximum(QStringLiteral("maximum size: (\\d+) by (\\d+)"));
    const auto min = minimum.match(sizes);
    const auto max = maximum.match(sizes);
    QVERIFY2(min.hasMatch() && max.hasMatch(), qPrintable(sizes));
    QCOMPARE(min.captured(1), max.captured(1));
    QCOMPARE(min.captured(2), max.captured(2));
  }

 private slots:
  // The built program as a user starts it: its window reads "Setup" alone.
  void programWindowTitleAndFrame() {
    RequireServer();
    // Declared before the QProcess, so the directory is removed only after the process object is
    // gone.
    QTemporaryDir machine;
    QVERIFY(machine.isValid());
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VANTIQO_MACHINE"), machine.path() + QStringLiteral("/machine"));
    environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(server->Display()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VQ_INSTALL_GUI), {});
    QVERIFY(program.waitForStarted(10000));

    // Its window, found by the process id Qt puts on it.
    WId window = 0;
    const auto until = Clock::now() + std::chrono::seconds(30);
    // Matches xwininfo lines such as 0x1400003 "Setup": and takes the id. Windows without a name
    // are listed without the opening quote and fall through. Listing the root's direct children is
    // enough, because no window manager is started here that would put frames around them.
    const QRegularExpression idLine(QStringLiteral("^\\s+(0x[0-9a-f]+) \""),
                                    QRegularExpression::MultilineOption);
    while (window == 0 && Clock::now() < until && program.state() == QProcess::Running) {
      const QString tree =
          RunXTool(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")})
              .value_or(QString());
      for (auto it = idLine.globalMatch(tree); it.hasNext();) {
        const WId id = it.next().captured(1).toULongLong(nullptr, 16);
        // The second condition passes over a window of the program that has no title set yet; a
        // later round can still pick it up.
        if (Property(id, "_NET_WM_PID").contains(QString::number(program.processId())) &&
            Property(id, "_NET_WM_NAME").contains(QLatin1Char('"')))
          window = id;
      }
      if (window == 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // Everything is read while the program is up, and checked only after it has been stopped.
    // QVERIFY2 and QCOMPARE return from the test on failure, so checking earlier would skip the
    // orderly shutdown.
    const bool found = window != 0;
    const QString title = found ? NetWmName(window) : QString();
    const std::vector<unsigned> hints = found ? MotifHints(window) : std::vector<unsigned>{};
    program.terminate();
    if (!program.waitForFinished(5000)) {
      program.kill();
      program.waitForFinished(5000);
    }
    QVERIFY2(found, "the program's window did not come up");
    QCOMPARE(title, QStringLiteral("Setup"));
    QCOMPARE(hints.size(), std::size_t{5});
    QCOMPARE(hints[1], kFunctionMove);
  }

  // The built program's stall probe on the X11 platform, as the stall bench's
  // --x11 mode runs it: with VANTIQO_STALL_LOG its heartbeat beats on the
  // account page, and the log's start-up row counts the beats while the
  // window is up (the watchdog rewrites the file every 200 ms).
  void programRecordsItsStallsOnX11() {
    RequireServer();
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString log = scratch.path() + QStringLiteral("/stalls.tsv");
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VANTIQO_MACHINE"), scratch.path() + QStringLiteral("/machine"));
    environment.insert(QStringLiteral("VANTIQO_STALL_LOG"), log);
    environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(server->Display()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VQ_INSTALL_GUI), {});
    QVERIFY(program.waitForStarted(10000));

    // Matches a row like "start-up", 25, 3.1, 2.0 separated by tabs, and captures the beat count,
    // here 25.
    const QRegularExpression startUp(QStringLiteral("^start-up\\t(\\d+)\\t\\d+\\.\\d\\t\\d+\\.\\d$"),
                                     QRegularExpression::MultilineOption);
    QString text;
    int beats = 0;
    const auto until = Clock::now() + std::chrono::seconds(30);
    while (beats < 20 && Clock::now() < until && program.state() == QProcess::Running) {
      QFile file(log);
      if (file.open(QIODevice::ReadOnly)) text = QString::fromUtf8(file.readAll());
      const auto row = startUp.match(text);
      // A log that is absent, or read before its row is complete, counts as 0 beats and is simply
      // read again 100 ms later.
      beats = row.hasMatch() ? row.captured(1).toInt() : 0;
      if (beats < 20) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Taken before terminate, since afterwards the state would no longer tell whether the program
    // had stayed up.
    const bool running = program.state() == QProcess::Running;
    program.terminate();
    if (!program.waitForFinished(5000)) {
      program.kill();
      program.waitForFinished(5000);
    }
    QVERIFY2(running, "the program ended on its own");
    QVERIFY2(text.contains(QStringLiteral("\nphase\tbeats\tlongest_ms\tp99_ms\n")), qPrintable(text));
    QVERIFY2(beats >= 20, qPrintable(text));
  }

  void everyWindowTitleIsItsCaption() {
    RequireServer();
    vq::gui::WizardWindow window;
    window.ShowCentred();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(NetWmName(window.winId()), QStringLiteral("Setup"));

    for (QWidget* dialog : {static_cast<QWidget*>(window.Licence()), static_cast<QWidget*>(window.Privacy()),
                            static_cast<QWidget*>(window.UpdateNotice())}) {
      dialog->show();
      QVERIFY(QTest::qWaitForWindowExposed(dialog));
      // This holds the title on the server against Qt's own caption; the comparisons after the
      // loop pin the captions themselves, so together they fix the text a user sees.
      QCOMPARE(NetWmName(dialog->winId()), dialog->windowTitle());
      dialog->hide();
    }
    QCOMPARE(window.Licence()->windowTitle(), QStringLiteral("EULA"));
    QCOMPARE(window.Privacy()->windowTitle(), QStringLiteral("Privacy policy"));
    QCOMPARE(window.UpdateNotice()->windowTitle(), QStringLiteral("Aktualizacja"));

    // Messages and the yes/no question carry the captions they are given.
    QString messageTitle, questionTitle;
    vq::gui::test::ModalAnswers modals(window);
    // The handler has to be in place before ShowMessage, because the title can be read only while
    // the box is up. Accepting the box then lets the call return.
    modals.Next("eula-refused", [&messageTitle](QWidget* box) {
      messageTitle = NetWmName(box->winId());
      static_cast<QMessageBox*>(box)->accept();
    });
    window.ShowMessage("eula-refused", "You must accept Licence Agreement", vq::MessageKind::Error);
    QCOMPARE(messageTitle, QStringLiteral("Error"));
    modals.Next("uninstall", [&questionTitle](QWidget* box) {
      questionTitle = NetWmName(box->winId());
      static_cast<QMessageBox*>(box)->buttons().value(0)->click();
    });
    window.AskYesNo("uninstall", "Vantiqo", "Uninstall Vantiqo?");
    QCOMPARE(questionTitle, QStringLiteral("Vantiqo"));
  }

  void wizardFrameOffersMoveOnly() {
    RequireServer();
    vq::gui::WizardWindow window;
    window.ShowCentred();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ExpectMoveOnlyFixedFrame(&window);
    // A failed check inside the helper returns only from the helper, so the test has to ask for
    // the failure and stop itself.
    if (QTest::currentTestFailed()) return;
    // Shown again, the frame stays the same.
    window.hide();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ExpectMoveOnlyFixedFrame(&window);
  }
};

int main(int argc, char** argv) {
  // Declared before QApplication and so destroyed after it: the server outlives the application's
  // connection to it. The global pointer to this local stays valid while the tests run.
  XvfbServer xvfb;
  server = &xvfb;
  if (!xvfb.Display().empty()) {
    qputenv("DISPLAY", QByteArray::fromStdString(xvfb.Display()));
    qputenv("QT_QPA_PLATFORM", "xcb");
  } else {
    qputenv("QT_QPA_PLATFORM", "offscreen");  // every test skips
  }
  QApplication app(argc, argv);
  vq::gui::SetApplicationIdentity();
  X11WindowTests tests;
  return QTest::qExec(&tests, argc, argv);
}

#include "x11_window_tests.moc"
