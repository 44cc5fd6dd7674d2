// The stall probe: its bookkeeping on a made-up clock (which phase a gap goes
// to, longest stall, 99th percentile, the log's form), the live probe on a UI
// thread blocked on purpose, and the phases the window derives.
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "common/user_interface.h"
#include "gui_test_support.h"
#include "install/controls.h"
#include "temp_folder.h"
#include "wizard/probed_view.h"
#include "wizard/qt/stall_heartbeat.h"
#include "wizard/qt/wizard_window.h"
#include "wizard/stall_probe.h"
#include "wizard/stall_record.h"

using vq::gui::StallProbe;
using vq::gui::StallRecord;
using vq::gui::WizardWindow;
using namespace std::chrono_literals;

namespace {

constexpr StallRecord::Micros kInterval = 5ms;
const StallRecord::Time kT0{std::chrono::seconds(1000)};

StallRecord::Time At(StallRecord::Micros offset) { return kT0 + offset; }

const StallRecord::Figures* Row(const std::vector<StallRecord::Figures>& rows, const std::string& phase) {
  for (const auto& row : rows) {
    if (row.phase == phase) return &row;
  }
  return nullptr;
}

// A script of beats and phase changes for the record, in microseconds from T0.
struct Step {
  enum Kind { Beat, Enter, Open, Close, Stop } kind;
  long long us;
  const char* phase = "";
};

struct Expect {
  const char* phase;
  std::size_t beats;
  long long longestUs;
  long long p99Us;
};

std::vector<StallRecord::Figures> Play(const std::vector<Step>& steps, long long nowUs) {
  StallRecord record(kInterval, "start-up", kT0);
  for (const auto& step : steps) {
    const auto at = At(StallRecord::Micros(step.us));
    switch (step.kind) {
      case Step::Beat:
        record.Beat(at);
        break;
      case Step::Enter:
        record.EnterPhase(step.phase, at);
        break;
      case Step::Open:
        record.OpenModal(step.phase, at);
        break;
      case Step::Close:
        record.CloseModal(at);
        break;
      case Step::Stop:
        record.Stop(at);
        break;
    }
  }
  return record.Summary(At(StallRecord::Micros(nowUs)));
}

// Writes `with` over the variable for the scope, and puts the old value back.
class EnvironmentVariable {
 public:
  EnvironmentVariable(const char* name, const char* with) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (with)
      setenv(name, with, 1);
    else
      unsetenv(name);
  }
  ~EnvironmentVariable() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Window events whose button clicks run a script, as a controller's handler would.
class ScriptedEvents final : public vq::gui::WindowEvents {
 public:
  std::function<void(std::string_view)> onClick = [](std::string_view) {};
  void Clicked(std::string_view control) override { onClick(control); }
  void TextEdited(std::string_view, std::string_view) override {}
  void CheckToggled(std::string_view, bool) override {}
  void CurrencyChosen(std::string_view) override {}
  void RegionClicked(int) override {}
  void ListClicked(std::string_view, int) override {}
  void KeyDown(int, bool, bool) override {}
  bool KeyPress(std::string_view, char16_t) override { return true; }
  void Timer(std::string_view) override {}
  void Closing() override {}
};

// Keeps the UI thread from its event loop for at least `length`.
void BlockUiThread(std::chrono::milliseconds length) {
  const auto until = std::chrono::steady_clock::now() + length;
  while (std::chrono::steady_clock::now() < until) {
  }
}

}  // namespace

Q_DECLARE_METATYPE(std::vector<Step>)
Q_DECLARE_METATYPE(std::vector<Expect>)

class StallProbeTests : public QObject {
  Q_OBJECT

 private slots:
  void init() { vq::SetProgramClosing(false); }

  void recordAttributesGaps_data() {
    QTest::addColumn<std::vector<Step>>("steps");
    QTest::addColumn<long long>("now");
    QTest::addColumn<std::vector<Expect>>("expected");
    using S = Step;
    // The gap before the first beat is the wait for the loop, not a stall.
    QTest::newRow("first beat starts") << std::vector<Step>{{S::Beat, 400000}, {S::Beat, 405000}} << 405000LL
                                       << std::vector<Expect>{{"start-up", 1, 0, 0}};
    // Lateness is the gap less the beat's period.
    QTest::newRow("late beat") << std::vector<Step>{{S::Beat, 0}, {S::Beat, 5000}, {S::Beat, 105000}}
                               << 105000LL << std::vector<Expect>{{"start-up", 2, 95000, 95000}};
    // A 600 ms gap mostly in the first half goes there whole, even though the
    // group page began before the loop turned again.
    QTest::newRow("gap across a phase change")
        << std::vector<Step>{{S::Beat, 0},      {S::Enter, 1000, "first half"},
                             {S::Beat, 6000},   {S::Enter, 596000, "group page"},
                             {S::Beat, 606000}, {S::Beat, 611000}}
        << 611000LL
        << std::vector<Expect>{
               {"start-up", 0, 0, 0}, {"first half", 2, 595000, 595000}, {"group page", 1, 0, 0}};
    // The click's own gap goes to the phase that ran most of it.
    QTest::newRow("click then long handler")
        << std::vector<Step>{{S::Beat, 0}, {S::Enter, 4000, "second half"}, {S::Beat, 84000}} << 84000LL
        << std::vector<Expect>{{"start-up", 0, 0, 0}, {"second half", 1, 79000, 79000}};
    // A modal window is its own phase; the run's phase changes under it and
    // holds once it closes.
    QTest::newRow("modal window") << std::vector<Step>{{S::Beat, 0},     {S::Open, 1000, "message x"},
                                                       {S::Beat, 61000}, {S::Enter, 62000, "finish"},
                                                       {S::Beat, 67000}, {S::Close, 68000},
                                                       {S::Beat, 98000}}
                                  << 98000LL
                                  << std::vector<Expect>{{"start-up", 0, 0, 0},
                                                         {"message x", 2, 56000, 56000},
                                                         {"finish", 1, 26000, 26000}};
    // Once the window closed, the gap up to the close counts and the teardown after it does not.
    QTest::newRow("stopped at close") << std::vector<Step>{{S::Beat, 0},
                                                           {S::Beat, 5000},
                                                           {S::Stop, 20000},
                                                           {S::Beat, 900000},
                                                           {S::Enter, 900001, "first half"}}
                                      << 950000LL << std::vector<Expect>{{"start-up", 2, 10000, 10000}};
    // A stall still going on shows in the phase it runs in.
    QTest::newRow("open gap") << std::vector<Step>{{S::Beat, 0}, {S::Enter, 2000, "first half"}} << 302000LL
                              << std::vector<Expect>{{"start-up", 0, 0, 0},
                                                     {"first half", 1, 297000, 297000}};
  }

  void recordAttributesGaps() {
    QFETCH(std::vector<Step>, steps);
    QFETCH(long long, now);
    QFETCH(std::vector<Expect>, expected);
    const auto rows = Play(steps, now);
    QCOMPARE(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      QCOMPARE(rows[i].phase, std::string(expected[i].phase));
      QCOMPARE(rows[i].beats, expected[i].beats);
      QCOMPARE(rows[i].longest.count(), expected[i].longestUs);
      QCOMPARE(rows[i].p99.count(), expected[i].p99Us);
    }
  }

  // Nearest rank over n samples: the ceil(0.99 n)-th smallest.
  void recordPercentile_data() {
    QTest::addColumn<int>("quiet");
    QTest::addColumn<std::vector<long long>>("late");
    QTest::addColumn<long long>("p99");
    QTest::newRow("197 quiet, 3 late: the 198th")
        << 197 << std::vector<long long>{30000, 40000, 50000} << 30000LL;
    QTest::newRow("198 quiet, 2 late: quiet") << 198 << std::vector<long long>{40000, 50000} << 0LL;
    QTest::newRow("99 quiet, 1 late: quiet") << 99 << std::vector<long long>{50000} << 0LL;
    QTest::newRow("98 quiet, 1 late: late") << 98 << std::vector<long long>{50000} << 50000LL;
    QTest::newRow("one sample") << 0 << std::vector<long long>{7000} << 7000LL;
  }

  void recordPercentile() {
    QFETCH(int, quiet);
    QFETCH(std::vector<long long>, late);
    QFETCH(long long, p99);
    StallRecord record(kInterval, "run", kT0);
    auto t = kT0;
    record.Beat(t);
    // The late ones first: the order of the samples must not matter.
    for (long long lateness : late) record.Beat(t += kInterval + StallRecord::Micros(lateness));
    for (int i = 0; i < quiet; ++i) record.Beat(t += kInterval);
    const auto rows = record.Summary(t);
    QCOMPARE(rows.size(), std::size_t{1});
    QCOMPARE(rows[0].beats, late.size() + static_cast<std::size_t>(quiet));
    QCOMPARE(rows[0].longest.count(), *std::max_element(late.begin(), late.end()));
    QCOMPARE(rows[0].p99.count(), p99);
  }

  void recordWritesTheLog() {
    StallRecord record(kInterval, "start-up", kT0);
    record.Beat(At(120ms));
    record.Beat(At(125ms));
    record.EnterPhase("first half", At(126ms));
    record.Beat(At(130ms));
    record.Beat(At(777400us));
    record.OpenModal("message catalogue-failed", At(778ms));
    std::ostringstream out;
    record.Write(out, At(778ms));
    QCOMPARE(out.str(),
             std::string("# event-loop stalls of the wizard in ms; first heartbeat after 120.0 ms\n"
                         "phase\tbeats\tlongest_ms\tp99_ms\n"
                         "start-up\t1\t0.0\t0.0\n"
                         "first half\t3\t642.4\t642.4\n"
                         "message catalogue-failed\t0\t0.0\t0.0\n"));
  }

  // Without the variable there is no probe (no timer, no thread).
  void probeOnlyWithTheVariable() {
    {
      const EnvironmentVariable unset("VANTIQO_STALL_LOG", nullptr);
      QVERIFY(!StallProbe::FromEnvironment());
    }
    {
      const EnvironmentVariable empty("VANTIQO_STALL_LOG", "");
      QVERIFY(!StallProbe::FromEnvironment());
    }
    vq::test::TempFolder dir;
    const auto file = dir / "stalls.tsv";
    {
      const EnvironmentVariable set("VANTIQO_STALL_LOG", file.c_str());
      auto probe = StallProbe::FromEnvironment();
      QVERIFY(probe);
      QCOMPARE(probe->CurrentPhase(), std::string("start-up"));
    }
    QVERIFY(std::filesystem::exists(file));  // written on the way out
  }

  // A UI thread kept from its loop on purpose: the probe sees at least that
  // long a stall, in the phase that held it, and writes it to the file.
  void probeSeesABlockedUiThread() {
    vq::test::TempFolder dir;
    const auto file = dir / "stalls.tsv";
    constexpr auto kBlock = 120ms;
    {
      StallProbe probe(file);
      vq::gui::StallHeartbeat heartbeat(probe);
      auto beats = [&probe](const char* phase) {
        const auto rows = probe.Summary();  // the row points into it
        const auto* row = Row(rows, phase);
        return row ? row->beats : 0;
      };
      QVERIFY(QTest::qWaitFor([&] { return beats("start-up") >= 3; }, 10000));
      probe.EnterPhase("blocked");
      BlockUiThread(kBlock);
      probe.EnterPhase("after");
      QVERIFY(QTest::qWaitFor([&] { return beats("after") >= 2; }, 10000));
      const auto rows = probe.Summary();
      const auto* blocked = Row(rows, "blocked");
      QVERIFY(blocked);
      QVERIFY2(blocked->longest >= kBlock - StallProbe::kBeat,
               std::to_string(blocked->longest.count()).c_str());
      QVERIFY(blocked->p99 == blocked->longest);  // the only sample of its phase
    }
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    QVERIFY2(text.find("\nblocked\t1\t") != std::string::npos, text.c_str());
  }

  // The phases as the probe's view derives them from what the window is told
  // to draw, the clicks it reports and the modal windows it opens.
  void probedViewDerivesPhases() {
    vq::test::TempFolder dir;
    StallProbe probe(dir / "stalls.tsv");
    ScriptedEvents events;
    WizardWindow plain;
    vq::gui::ProbedView window(plain, &probe);
    window.SetEvents(&events);
    plain.SetEvents(&window);
    auto click = [&plain](const char* name) { qobject_cast<QPushButton*>(plain.Control(name))->click(); };
    QCOMPARE(probe.CurrentPhase(), std::string("start-up"));
    // "install >>>" that leaves the account page up (a refused licence): still before the run.
    click(vq::ctl::InstallButon);
    QCOMPARE(probe.CurrentPhase(), std::string("start-up"));
    // The advanced path: "install >>>" opens the folder page, which waits for the user.
    events.onClick = [&window](std::string_view) {
      window.SetVisible(vq::ctl::InstallButon, false);
      window.SetVisible(vq::ctl::Dalej1, true);
      window.SetEnabled(vq::ctl::Dalej1, true);
    };
    click(vq::ctl::InstallButon);
    QCOMPARE(probe.CurrentPhase(), std::string("start-up"));
    // "next" 2 runs the first half; the phase holds when it stops short of the group page.
    std::string during;
    events.onClick = [&](std::string_view) {
      during = probe.CurrentPhase();
      for (const char* name : {vq::ctl::Dalej1, vq::ctl::Dalej2}) window.SetVisible(name, false);
    };
    window.SetVisible(vq::ctl::Dalej2, true);
    window.SetEnabled(vq::ctl::Dalej2, true);
    click(vq::ctl::Dalej2);
    QCOMPARE(during, std::string("first half"));
    QCOMPARE(probe.CurrentPhase(), std::string("first half"));
    window.SetVisible(vq::ctl::Dalej3, true);
    QCOMPARE(probe.CurrentPhase(), std::string("group page"));
    window.SetEnabled(vq::ctl::Dalej3, true);
    events.onClick = [](std::string_view) {};
    click(vq::ctl::Dalej3);
    QCOMPARE(probe.CurrentPhase(), std::string("second half"));
    window.LogLineAdded("Thread Start");
    QCOMPARE(probe.CurrentPhase(), std::string("downloading"));
    vq::gui::test::ModalAnswers modals(plain);
    modals.Next("catalogue-failed", [&](QWidget* modal) {
      during = probe.CurrentPhase();
      static_cast<QMessageBox*>(modal)->buttons().value(0)->click();
    });
    window.ShowMessage("catalogue-failed", "text", vq::MessageKind::Error);
    QCOMPARE(during, std::string("message catalogue-failed"));
    QCOMPARE(probe.CurrentPhase(), std::string("downloading"));
    window.SetVisible(vq::ctl::Dalej4, true);
    QCOMPARE(probe.CurrentPhase(), std::string("finish"));
    QVERIFY(!probe.Stopped());
    window.Close();
    QVERIFY(probe.Stopped());
    plain.SetEvents(nullptr);
  }
};

QTEST_MAIN(StallProbeTests)
#include "stall_probe_tests.moc"
