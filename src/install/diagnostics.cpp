// The hidden diagnostics: Ctrl+Alt+T shows the log buttons; the log can be
// shown in the window and saved.
#include "install/wizard.h"
#include "install/wizard_impl.h"
#include "platform/machine.h"

namespace vq {

void Wizard::FormKeyDown(int virtualKey, bool ctrl, bool alt) {
  if (ctrl && alt && virtualKey == 84) {
    impl_->board.Show(ctl::test, true);
    impl_->board.Show(ctl::Button1, true);
  }
}

void Wizard::Button1Click() {
  auto& m = *impl_;
  m.view.ShowUpdateNotice();
  if (m.board.At(ctl::Button3).visible) {
    m.board.Show(ctl::Memo4, false);
    m.board.Show(ctl::Button3, false);
  } else {
    m.board.Show(ctl::Button3, true);
    m.board.PlaceAt(ctl::Memo4, 0, 0, kWindowWidth, kWindowHeight - 65);
    m.board.Show(ctl::Memo4, true);
  }
}

void Wizard::Button3Click() {
  auto& m = *impl_;
  const auto file = m.view.AskSaveFile("Zelvaro_instalator", "log", "Plit tekstowy|*.log");
  if (!file) return;
  if (!m.log.SaveAnsi(*file, m.machine.AnsiCodePage())) {
    ShowMessage("log-save-failed", "Cannot create file \"" + *file + "\".", MessageKind::Error);
  }
}

}  // namespace vq
