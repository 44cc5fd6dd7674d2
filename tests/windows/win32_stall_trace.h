/*
 * Divides the UI thread's time into labelled slices and reports those that fall inside a late gap
 * between two heartbeats. MessageTimer and TracedView open a Section around each piece of work,
 * and every opening and closing charges the time since the previous mark to the section that was
 * innermost until then. Beat measures the gap and, when it is too long, has Explain add up the
 * slices in it; PrintTotals gives the sums per phase at the end. The shared StallTrace has no
 * lock, so sections and beats belong on the UI thread, and it must outlive everything that refers
 * to it.
 */
#pragma once
// What ran inside each long stall of win32_stall_bench: every WizardView
// call, every relayed hand-off and every message the wizard's window was sent
// or dispatched (through a subclass, the window's code untouched) is timed on
// the UI thread; when a heartbeat comes late, the
// trace names what filled the gap, by exclusive time: a window event's own
// time is the controller's work inside it, and the loop's is the wait and
// Wine's message retrieval outside any window procedure.
#include <windows.h>
// After windows.h.
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "install/wizard_view.h"
#include "wizard/window_events.h"

namespace vq::bench {

// Slices follow one another without holes, each starting at the last mark. If an event opens at 0
// ms, a view call inside it runs from 5 to 8 and the event closes at 10, the view call gets 3 ms
// and the event 5 + 2 = 7.
class StallTrace {
 public:
  using Clock = std::chrono::steady_clock;
  // Added to the heartbeat's interval: at an interval of 20 ms a gap is reported once it exceeds
  // 35 ms.
  static constexpr auto kLate = std::chrono::milliseconds(15);  // lateness worth naming

  // The file stays the caller's to close. It may be null when nothing is to be traced, but then
  // Beat must not be called, because Explain writes without checking.
  explicit StallTrace(FILE* out) : out_(out) {}

  // A timed section on the UI thread; sections nest, and each moment goes to
  // the innermost one open (its exclusive time).
  class Section {
   public:
    Section(StallTrace& trace, std::string label) : trace_(trace) { trace_.Open(std::move(label)); }
    ~Section() { trace_.Close(); }
    // A copy's destructor would close a section it never opened and upset the stack.
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;

   private:
    StallTrace& trace_;
  };

  // A heartbeat of the stall probe, `interval` its period; `phase` the probe's.
  void Beat(std::chrono::milliseconds interval, const std::string& phase) {
    // Marking first brings the slices up to this moment; otherwise the work still running would be
    // missing from the end of the gap.
    const auto now = Mark();
    // The first beat has no predecessor to measure from, so it only starts the clock.
    if (started_ && now - lastBeat_ > interval + kLate) Explain(lastBeat_, now, interval, phase);
    started_ = true;
    // Old entries are dropped only after the report, so even a gap longer than the two seconds
    // kept is explained in full.
    lastBeat_ = now;
    while (!slices_.empty() && now - slices_.front().end > std::chrono::seconds(2)) slices_.pop_front();
    while (!opens_.empty() && now - opens_.front().second > std::chrono::seconds(2)) opens_.pop_front();
  }

  // Exclusive milliseconds per label over every reported stall, by phase.
  void PrintTotals() const {
    if (!out_) return;
    for (const auto& [phase, totals] : totals_) {
      // The time comes first in the pair so that sorting goes by it; sorting through reverse
      // iterators puts the largest first.
      std::vector<std::pair<double, std::string>> sorted;
      for (const auto& [label, ms] : totals) sorted.emplace_back(ms, label);
      std::sort(sorted.rbegin(), sorted.rend());
      std::fprintf(out_, "== %s: time inside late gaps, by what ran (exclusive ms)\n", phase.c_str());
      for (std::size_t i = 0; i < sorted.size() && i < 14; ++i)
        std::fprintf(out_, "   %9.1f  %s\n", sorted[i].first, sorted[i].second.c_str());
    }
  }

 private:
  // The label is an index into `names_`, so a slice holds no string of its own.
  struct Slice {
    std::size_t label;
    Clock::time_point start, end;
  };

  // A new label gets the next index: the first 0, the second 1. For a known label emplace changes
  // nothing and the earlier index is returned, so an index stays valid for the life of the trace.
  std::size_t Id(std::string label) {
    const auto [it, added] = ids_.emplace(std::move(label), names_.size());
    if (added) names_.push_back(it->first);
    return it->second;
  }
  // Gives the time since the last mark to the innermost open section.
  Clock::time_point Mark() {
    const auto now = Clock::now();
    // Time with no section open is charged to the message loop itself.
    const std::size_t label = open_.empty() ? Id("(loop: no section open)") : open_.back();
    // Adjoining slices of one label are merged: 0 to 5 ms and 5 to 9 ms become 0 to 9. Marks that
    // change nothing therefore do not lengthen the list.
    if (!slices_.empty() && slices_.back().label == label && slices_.back().end == lastMark_)
      slices_.back().end = now;
    else
      slices_.push_back({label, lastMark_, now});
    lastMark_ = now;
    return now;
  }
  void Open(std::string label) {
    // Marked before the push, so the time up to now goes to the enclosing section and not to the
    // new one.
    const auto now = Mark();
    open_.push_back(Id(std::move(label)));
    opens_.emplace_back(open_.back(), now);
  }
  void Close() {
    // Marked before the pop, while the closing section is still the innermost. Sections must close
    // in the reverse order of opening.
    Mark();
    open_.pop_back();
  }

  static double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

  void Explain(Clock::time_point from, Clock::time_point to, std::chrono::milliseconds interval,
               const std::string& phase) {
    std::map<std::size_t, double> inside;
    std::map<std::size_t, int> calls;
    for (const auto& s : slices_) {
      // A slice that merely touches an edge of the gap adds nothing.
      if (s.end <= from || s.start >= to) continue;
      // Slices are clipped to the gap: one from 90 to 130 ms in a gap from 100 to 150 counts 30
      // ms.
      inside[s.label] += Ms(std::min(s.end, to) - std::max(s.start, from));
    }
    for (const auto& [label, at] : opens_) {
      // Only sections opened within the gap are counted. One that was already open when it began
      // can show time with x0.
      if (at > from && at <= to) ++calls[label];
    }
    std::string running;
    // Lists the open sections from the outermost to the innermost.
    for (const auto o : open_) running += (running.empty() ? "" : " > ") + names_[o];
    const double gap = Ms(to - from);
    // The lateness is the gap less the interval: a gap of 50 ms at an interval of 20 prints as
    // late 30.0.
    std::fprintf(out_, "late %.1f ms in %s (gap %.1f); open at the beat: %s\n", gap - interval.count(),
                 phase.c_str(), gap, running.empty() ? "-" : running.c_str());
    std::vector<std::pair<double, std::size_t>> sorted;
    for (const auto& [label, ms] : inside) sorted.emplace_back(ms, label);
    std::sort(sorted.rbegin(), sorted.rend());
    for (std::size_t i = 0; i < sorted.size() && i < 16; ++i)
      std::fprintf(out_, "   %7.1f  %s  (x%d)\n", sorted[i].first, names_[sorted[i].second].c_str(),
                   calls[sorted[i].second]);
    // The totals take in every label of the gap, not only the 16 printed above.
    auto& totals = totals_[phase];
    for (const auto& [label, ms] : inside) totals[names_[label]] += ms;
  }

  FILE* out_;
  bool started_ = false;
  // `lastBeat_` means nothing until `started_` is set. `lastMark_` begins at construction, so the
  // first slice reaches back to then.
  Clock::time_point lastBeat_{}, lastMark_ = Clock::now();
  // The stack of open sections as label indexes, the innermost last.
  std::vector<std::size_t> open_;
  std::deque<Slice> slices_;
  // The label and time of each recent opening, kept apart from the slices because one section can
  // be split into several slices.
  std::deque<std::pair<std::size_t, Clock::time_point>> opens_;
  // `ids_` and `names_` are inverses of each other and only grow.
  std::map<std::string, std::size_t> ids_;
  std::vector<std::string> names_;
  // Milliseconds by phase, then by label.
  std::map<std::string, std::map<std::string, double>> totals_;
};

// The name of a message the wizard's window or a control handles.
inline std::string MessageName(UINT m) {
  static const std::map<UINT, const char*> names = {
      {WM_PAINT, "WM_PAINT"},
      {WM_ERASEBKGND, "WM_ERASEBKGND"},
      {WM_NCPAINT, "WM_NCPAINT"},
      {WM_SETTEXT, "WM_SETTEXT"},
      {WM_TIMER, "WM_TIMER"},
      {WM_CTLCOLORSTATIC, "WM_CTLCOLORSTATIC"},
      {WM_CTLCOLORBTN, "WM_CTLCOLORBTN"},
      {WM_CTLCOLOREDIT, "WM_CTLCOLOREDIT"},
      {WM_DRAWITEM, "WM_DRAWITEM"},
      {WM_NOTIFY, "WM_NOTIFY"},
      {WM_COMMAND, "WM_COMMAND"},
      {WM_WINDOWPOSCHANGING, "WM_WINDOWPOSCHANGING"},
      {WM_WINDOWPOSCHANGED, "WM_WINDOWPOSCHANGED"},
      {WM_SIZE, "WM_SIZE"},
      {WM_MOVE, "WM_MOVE"},
      {WM_SHOWWINDOW, "WM_SHOWWINDOW"},
      {WM_SETREDRAW, "WM_SETREDRAW"},
      {WM_GETTEXT, "WM_GETTEXT"},
      {WM_GETTEXTLENGTH, "WM_GETTEXTLENGTH"},
      {WM_ENABLE, "WM_ENABLE"},
      {EM_REPLACESEL, "EM_REPLACESEL"},
      {EM_SETSEL, "EM_SETSEL"},
      {EM_SCROLLCARET, "EM_SCROLLCARET"},
      {LVM_SETITEMW, "LVM_SETITEM"},
      {LVM_INSERTITEMW, "LVM_INSERTITEM"},
      {LVM_SETITEMTEXTW, "LVM_SETITEMTEXT"},
      {LVM_DELETEALLITEMS, "LVM_DELETEALLITEMS"},
      {LVM_SCROLL, "LVM_SCROLL"},
      {LVM_GETITEMW, "LVM_GETITEM"},
      {PBM_SETPOS, "PBM_SETPOS"},
      {PBM_SETRANGE32, "PBM_SETRANGE32"},
      {BM_SETCHECK, "BM_SETCHECK"},
      {WM_APP + 1, "hand-off wake"},
  };
  const auto it = names.find(m);
  if (it != names.end()) return it->second;
  // Messages outside the table are named by number: WM_MOUSEMOVE gives 0x0200. Eight hex digits,
  // the most a UINT needs, still fit the buffer.
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%04X", m);
  return hex;
}

// Times every message of a window through a subclass.
class MessageTimer {
 public:
  explicit MessageTimer(StallTrace& trace) : trace_(trace) {}
  ~MessageTimer() {
    // A subclass is identified by the procedure and the id together, so both must match those in
    // Add. It has to go before this object does, since Proc uses its address.
    for (HWND w : windows_) RemoveWindowSubclass(w, Proc, 0x7A11);
  }
  // The subclass holds the address of this object, so a copy would not be the one receiving
  // messages.
  MessageTimer(const MessageTimer&) = delete;
  MessageTimer& operator=(const MessageTimer&) = delete;

  // The window itself, not its controls: under Wine a subclass makes every
  // message to its window ask the server for the chain, which would slow
  // the lists it measures many times over. A control's messages count in
  // the view call or the window message that sent them.
  void Watch(HWND window, const std::map<HWND, std::string>& names) {
    names_ = names;
    Add(window);
  }

 private:
  void Add(HWND w) {
    windows_.push_back(w);
    // `this` travels as the reference data, from which the static Proc finds its object again.
    SetWindowSubclass(w, Proc, 0x7A11, reinterpret_cast<DWORD_PTR>(this));
  }
  std::string Name(HWND w) const {
    const auto it = names_.find(w);
    if (it != names_.end()) return it->second;
    // A window missing from the map is named by its class, cut to 63 characters.
    wchar_t cls[64] = L"";
    GetClassNameW(w, cls, 64);
    char narrow[64];
    std::snprintf(narrow, sizeof narrow, "%ls", cls);
    return narrow;
  }
  static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<MessageTimer*>(data);
    std::string label = MessageName(m);
    // For WM_TIMER, wParam is the timer's id, so each timer gets a label of its own.
    if (m == WM_TIMER) label += "#" + std::to_string(wp);
    // The section stays open until DefSubclassProc has returned. View calls and messages nested in
    // it open their own sections, which take their time out of this one.
    const StallTrace::Section section(self->trace_, label + " @" + self->Name(w));
    return DefSubclassProc(w, m, wp, lp);
  }

  StallTrace& trace_;
  std::vector<HWND> windows_;
  std::map<HWND, std::string> names_;
};

// A WizardView and WindowEvents between the probe's view and the window,
// timing each call and each relayed hand-off.
class TracedView final : public WizardView, public gui::WindowEvents {
 public:
  // Keeps references only, so the window and the trace must outlive this object.
  TracedView(WizardView& window, StallTrace& trace) : window_(window), trace_(trace) {}
  // Until a receiver is set, events from the window are dropped.
  void SetEvents(gui::WindowEvents* events) { events_ = events; }

  void SetVisible(std::string_view c, bool v) override {
    // Arguments are passed on unchanged. The lambda may capture them by reference because T runs
    // it before returning.
    T("SetVisible", c, [&] { window_.SetVisible(c, v); });
  }
  void SetEnabled(std::string_view c, bool e) override {
    T("SetEnabled", c, [&] { window_.SetEnabled(c, e); });
  }
  void PlaceAt(std::string_view c, int l, int t, int w, int h) override {
    T("PlaceAt", c, [&] { window_.PlaceAt(c, l, t, w, h); });
  }
  void SetText(std::string_view c, std::string_view t) override {
    T("SetText", c, [&] { window_.SetText(c, t); });
  }
  void SetTextColour(std::string_view c, Colour k) override {
    T("SetTextColour", c, [&] { window_.SetTextColour(c, k); });
  }
  void SetBackground(std::string_view c, Colour k) override {
    T("SetBackground", c, [&] { window_.SetBackground(c, k); });
  }
  void SetChecked(std::string_view c, bool k) override {
    T("SetChecked", c, [&] { window_.SetChecked(c, k); });
  }
  void SelectItem(std::string_view c, int i) override {
    T("SelectItem", c, [&] { window_.SelectItem(c, i); });
  }
  void SelectAllText(std::string_view c) override {
    T("SelectAllText", c, [&] { window_.SelectAllText(c); });
  }
  void SetProgressMax(std::int64_t m) override {
    T("SetProgressMax", "", [&] { window_.SetProgressMax(m); });
  }
  void SetProgress(std::int64_t p) override {
    T("SetProgress", "", [&] { window_.SetProgress(p); });
  }
  void Repaint() override {
    T("Repaint", "", [&] { window_.Repaint(); });
  }
  void ListReset(std::string_view l, const std::vector<ListRow>& rows) override {
    T("ListReset", l, [&] { window_.ListReset(l, rows); });
  }
  void ListRowChanged(std::string_view l, int i, const ListRow& row) override {
    T("ListRowChanged", l, [&] { window_.ListRowChanged(l, i, row); });
  }
  void ListScrollTo(std::string_view l, int i) override {
    T("ListScrollTo", l, [&] { window_.ListScrollTo(l, i); });
  }
  void LogLineAdded(std::string_view line) override {
    T("LogLineAdded", "", [&] { window_.LogLineAdded(line); });
  }
  // The modal calls pass through without a section, so the time they take falls to whatever
  // section encloses them.
  bool ShowLicence() override { return window_.ShowLicence(); }
  void ShowPrivacyPolicy() override { window_.ShowPrivacyPolicy(); }
  void ShowUpdateNotice() override { window_.ShowUpdateNotice(); }
  std::optional<std::string> PickFolder(std::string_view title) override { return window_.PickFolder(title); }
  std::optional<std::string> AskSaveFile(std::string_view n, std::string_view e,
                                         std::string_view f) override {
    return window_.AskSaveFile(n, e, f);
  }
  void ShowMessage(std::string_view id, std::string_view text, MessageKind kind) override {
    window_.ShowMessage(id, text, kind);
  }
  bool AskYesNo(std::string_view id, std::string_view caption, std::string_view text) override {
    return window_.AskYesNo(id, caption, text);
  }
  void StartTimer(std::string_view t, int ms) override { window_.StartTimer(t, ms); }
  void StopTimer(std::string_view t) override { window_.StopTimer(t); }
  void HideTaskbarButton() override { window_.HideTaskbarButton(); }
  bool ProcessPendingEvents() override {
    // T returns nothing, so the result comes out through this variable.
    bool open = true;
    T("ProcessPendingEvents", "", [&] { open = window_.ProcessPendingEvents(); });
    return open;
  }
  void RunInUiThread(const std::function<void()>& work) override {
    // The section opens inside the task, on the UI thread, and not around the call, which may come
    // from another thread. The lambda refers to `work`, so the window must finish the task before
    // its RunInUiThread returns.
    window_.RunInUiThread([&] {
      const StallTrace::Section section(trace_, "hand-off task");
      work();
    });
  }
  void Close() override { window_.Close(); }

  void Clicked(std::string_view c) override {
    E("Clicked", c, [&] { events_->Clicked(c); });
  }
  void TextEdited(std::string_view c, std::string_view t) override {
    E("TextEdited", c, [&] { events_->TextEdited(c, t); });
  }
  void CheckToggled(std::string_view c, bool k) override {
    E("CheckToggled", c, [&] { events_->CheckToggled(c, k); });
  }
  void CurrencyChosen(std::string_view c) override {
    E("CurrencyChosen", c, [&] { events_->CurrencyChosen(c); });
  }
  void RegionClicked(int i) override {
    E("RegionClicked", "", [&] { events_->RegionClicked(i); });
  }
  void ListClicked(std::string_view l, int r) override {
    E("ListClicked", l, [&] { events_->ListClicked(l, r); });
  }
  void KeyDown(int k, bool c, bool a) override {
    E("KeyDown", "", [&] { events_->KeyDown(k, c, a); });
  }
  bool KeyPress(std::string_view c, char16_t ch) override {
    // Passed on directly because E cannot return a value; with no receiver the answer is true.
    return events_ ? events_->KeyPress(c, ch) : true;
  }
  void Timer(std::string_view t) override {
    E("Timer", t, [&] { events_->Timer(t); });
  }
  void Closing() override {
    if (events_) events_->Closing();
  }

 private:
  template <typename F>
  void T(const char* call, std::string_view control, F&& f) {
    // The label is built before the section opens, so the cost of building it falls to the
    // enclosing section. Calls without a control pass an empty one and read like "Repaint()".
    const StallTrace::Section section(trace_, std::string(call) + "(" + std::string(control) + ")");
    f();
  }
  template <typename F>
  void E(const char* event, std::string_view control, F&& f) {
    // Checked here once for all the events that go through E, so their lambdas can use `events_`
    // without a test.
    if (!events_) return;
    const StallTrace::Section section(trace_,
                                      std::string("event ") + event + "(" + std::string(control) + ")");
    f();
  }

  WizardView& window_;
  StallTrace& trace_;
  // Not owned; whoever sets it must keep the receiver alive while the window can still raise
  // events.
  gui::WindowEvents* events_ = nullptr;
};

}  // namespace vq::bench
