#include "install/wizard.h"

#include <algorithm>
#include <stdexcept>

#include "common/case_fold.h"
#include "common/code_page.h"
#include "common/text.h"
#include "install/wizard_impl.h"
#include "platform/machine.h"
#include "stores/sql_connection.h"
#include "stores/store_operations.h"

namespace vq {

namespace {

const std::vector<std::string>& AccountPageControls() {
  static const std::vector<std::string> names = {"cbCUR",    "Label1",    "Label15", "Label16", "edtMail",
                                                 "edtPassword", "edtPass2", "lblReType", "Label25", "cbCreate",
                                                 "lblPP",    "edtTel",    "cbAdv",   "rgRegion"};
  return names;
}

constexpr const char* kShapeMessage =
    "Please notice that valid email is required to perform complete installation.Please verify that you have "
    "entered your email correctly.";
constexpr const char* kShortMessage = "Password is too short.\\nPlease try again";
constexpr const char* kMismatchMessage = "The emails you entered do not match.\\nPlease verify and try again.";

// The region queries of the group list (two blanks after the table name, as stored).
const char* RegionQuery(int region) {
  switch (region) {
    case 0:
      return "Select * From LstGrp  WHERE G6<>1 and G3 like \"%(US)\" order by G3";
    case 1:
      return "Select * From LstGrp  WHERE G6<>1 and (G3 not like \"%(India)\") and (G3 not like \"%(US)\") order "
             "by G3";
    case 2:
      return "Select * From LstGrp  WHERE G6<>1 and G3 like \"%(India)\" order by G3";
    case 3:
      return "Select * From LstGrp  WHERE G6<>1 order by G3";
    default:
      return nullptr;
  }
}

}  // namespace

Wizard::Wizard(Machine& machine, Settings settings, WizardView& view, std::vector<std::string> arguments)
    : impl_(std::make_unique<Impl>(*this, machine, std::move(settings), view, std::move(arguments))) {
  for (const auto& design : WizardControls()) {
    ControlState s;
    s.left = design.left;
    s.top = design.top;
    s.width = design.width;
    s.height = design.height;
    s.visible = design.visible;
    s.enabled = design.enabled;
    s.checked = design.checked;
    s.text = design.text;
    impl_->controls[design.name] = s;
  }
  impl_->controls["cbCUR"].text = CurrencyItems()[0];
}

Wizard::~Wizard() { impl_->StopDownloader(); }

const ControlState& Wizard::Control(std::string_view name) const {
  const auto it = impl_->controls.find(std::string(name));
  if (it == impl_->controls.end()) throw std::out_of_range("no control " + std::string(name));
  return it->second;
}

void Wizard::SetInstallerPath(const std::filesystem::path& hostPath) { impl_->runningInstaller = hostPath; }

const std::vector<std::string>& Wizard::LogLines() const { return impl_->log.Lines(); }

// ---- control helpers ----

void Wizard::Impl::Show(const std::string& name, bool visible) {
  controls[name].visible = visible;
  view.SetVisible(name, visible);
}
void Wizard::Impl::Enable(const std::string& name, bool enabled) {
  controls[name].enabled = enabled;
  view.SetEnabled(name, enabled);
}
void Wizard::Impl::MoveBy(const std::string& name, int dy) {
  auto& c = controls[name];
  c.top += dy;
  view.PlaceAt(name, c.left, c.top);
}
void Wizard::Impl::MoveAll(const std::vector<std::string>& names, int dy) {
  for (const auto& n : names) MoveBy(n, dy);
}
void Wizard::Impl::PlaceAt(const std::string& name, int left, int top, int width, int height) {
  auto& c = controls[name];
  c.left = left;
  c.top = top;
  if (width >= 0) c.width = width;
  if (height >= 0) c.height = height;
  view.PlaceAt(name, left, top, width, height);
}
void Wizard::Impl::SetText(const std::string& name, const std::string& text) {
  controls[name].text = text;
  owner.SyncFormField(name, text);
  view.SetText(name, text);
}
void Wizard::Impl::SetColour(const std::string& name, Colour colour) {
  controls[name].colour = colour;
  view.SetTextColour(name, colour);
}
void Wizard::Impl::SetChecked(const std::string& name, bool checked) {
  controls[name].checked = checked;
  owner.SyncFormCheck(name, checked);
  view.SetChecked(name, checked);
}
// "next >>>" and "close" appear at the install button's place.
void Wizard::Impl::ShowAtInstallPlace(const std::string& name) {
  PlaceAt(name, kNextLeft, kNextTop);
  Enable(name, true);
  Show(name, true);
}

void Wizard::SyncFormField(const std::string& name, const std::string& text) {
  if (name == "edtMail") form_.account.email = text;
  else if (name == "edtPassword") form_.account.emailRetyped = text;
  else if (name == "edtTel") form_.account.phone = text;
  else if (name == "edtPass2") form_.pass2 = text;
  else if (name == "KatalogEXE") form_.folders.installFolder = text;
  else if (name == "edtProxy") form_.proxy.host = text;
  else if (name == "edtPort") form_.proxy.portText = text;
  else if (name == "cbCUR") form_.account.currency = text;
}

void Wizard::SyncFormCheck(const std::string& name, bool checked) {
  if (name == "cbCreate") form_.account.createAccount = checked;
  else if (name == "cbAdv") form_.advanced = checked;
  else if (name == "cbpulpit") form_.folders.desktop = checked;
  else if (name == "cbstart") form_.folders.startMenu = checked;
  else if (name == "cbfast") form_.folders.taskbar = checked;
  else if (name == "cbProxy") form_.proxy.useProxy = checked;
  else if (name == "cbRun") form_.runAfter = checked;
}

// ---- user input forwarded by the view ----

void Wizard::TextEdited(std::string_view control, std::string_view text) {
  const std::string name(control);
  impl_->controls[name].text = std::string(text);
  SyncFormField(name, std::string(text));
}

void Wizard::CheckToggled(std::string_view control, bool checked) {
  const std::string name(control);
  impl_->controls[name].checked = checked;
  SyncFormCheck(name, checked);
  if (name == "cbProxy") cbProxyClick();
  if (name == "cbCreate") {
    impl_->Show("edtPass2", checked);
    impl_->Show("lblReType", checked);
  }
}

void Wizard::CurrencyChosen(std::string_view code) {
  impl_->controls["cbCUR"].text = std::string(code);
  form_.account.currency = std::string(code);
}

void Wizard::GroupRowSelected(int index) { form_.selectedGroupRow = index; }

bool Wizard::edtProxyKeyPress(char16_t character) { return character != 13; }

bool Wizard::Edit4KeyPress(char16_t character) {
  if (character == 13) return false;
  return (character >= u'0' && character <= u'9') || character == u'/' || character == 8;
}

// ---- input checks ----

bool Wizard::SprawdzMail() {
  const std::string mail = ToAnsi(form_.account.email, impl_->machine.AnsiCodePage());
  auto shape = [&](bool select) {
    ShowMessage("email-invalid", ExpandLineBreaks(kShapeMessage), MessageKind::Error);
    if (select) impl_->view.SelectAllText("edtMail");
    return false;
  };
  const auto at = mail.find('@');
  if (mail.find('.') == std::string::npos || at == std::string::npos || at == 0) return shape(true);
  const std::string domain = mail.substr(at + 1);
  if (domain.find('.') == std::string::npos || domain.size() < 4 || domain.find('@') != std::string::npos) {
    return shape(true);
  }
  const std::string top = domain.substr(domain.rfind('.') + 1);
  if (top.size() < 2 || top.size() > 4) return shape(false);
  if (form_.account.createAccount &&
      CharCount(form_.account.emailRetyped) < 6) {
    ShowMessage("password-short", ExpandLineBreaks(kShortMessage), MessageKind::Error);
    return false;
  }
  if (form_.account.emailRetyped != form_.account.email) {
    ShowMessage("email-mismatch", ExpandLineBreaks(kMismatchMessage), MessageKind::Error);
    return false;
  }
  return true;
}

// ---- page changes ----

void Wizard::InstallButonClick() {
  auto& m = *impl_;
  m.SetText("KatalogEXE", m.ProgramFilesDir() + "\\Ostrel\\vantiqo\\");
  if (!form_.RepairMode) {
    if (!SprawdzMail()) return;
    form_.EulaAccepted = false;
    form_.EulaAccepted = m.view.ShowLicence();
    if (!form_.EulaAccepted) {
      ShowMessage("licence-required", "You must accept Licence Agreement", MessageKind::Error);
      return;
    }
  }
  for (const auto& name : AccountPageControls()) m.Show(name, false);
  if (form_.advanced) m.MoveAll(FolderPageControls(), -kFolderOffset);
  const std::string tel = form_.account.phone;
  if (tel.find('/') != std::string::npos) m.SetText("edtTel", tel.substr(0, tel.find('/')));
  m.Enable("InstallButon", false);
  if (!form_.RepairMode) m.view.Repaint();
  ProcessPendingEvents();
  m.Show("InstallButon", false);
  m.ShowAtInstallPlace("Dalej1");
  m.PlaceAt("wstecz1", m.controls["wstecz1"].left, kNextTop);
  m.Show("wstecz1", true);
  m.Enable("wstecz1", true);
  if (!form_.advanced) Dalej1Click();
}

void Wizard::Dalej1Click() {
  auto& m = *impl_;
  bool failed = false;
  try {
    m.Enable("Dalej1", false);
    if (form_.advanced) {
      m.MoveAll(FolderPageControls(), kFolderOffset);
      m.MoveAll(ConnectionPageControls(), -kConnectionOffset);
    }
    if (m.ReadMachineValue("PE") == "1") {
      m.SetText("edtProxy", m.ReadMachineValue("PA"));
      m.SetText("edtPort", m.ReadMachineValue("PP"));
      const bool wasTicked = m.controls["cbProxy"].checked;
      m.SetChecked("cbProxy", true);
      if (!wasTicked) cbProxyClick();
      m.Enable("edtProxy", true);
      m.Enable("edtPort", true);
    }
  } catch (const std::exception& e) {
    failed = true;
    AddLogLine(e.what());
  }
  m.Show("Dalej1", false);
  m.ShowAtInstallPlace("Dalej2");
  m.Show("wstecz1", false);
  m.PlaceAt("wstecz2", m.controls["wstecz2"].left, kNextTop);
  m.Show("wstecz2", true);
  m.Enable("wstecz2", true);
  if (!form_.advanced) Dalej2Click();
  if (failed) m.CloseWindow();
}

void Wizard::wstecz1Click() {
  auto& m = *impl_;
  for (const char* name : {"cbCUR", "Label1", "Label15", "Label16", "edtMail", "edtPassword", "lblPP", "cbAdv",
                           "rgRegion"}) {
    m.Show(name, true);
  }
  const bool create = m.controls["cbCreate"].checked;
  m.Show("edtPass2", create);
  // The currency label comes back with the box even without the create option.
  m.Show("lblReType", true);
  m.MoveAll(FolderPageControls(), kFolderOffset);
  m.Enable("InstallButon", true);
  m.Show("InstallButon", true);
  m.Enable("Dalej1", false);
  m.Show("Dalej1", false);
  m.Show("wstecz1", false);
  m.Enable("wstecz1", false);
}

void Wizard::wstecz2Click() {
  auto& m = *impl_;
  m.MoveAll(FolderPageControls(), -kFolderOffset);
  m.MoveAll(ConnectionPageControls(), kConnectionOffset);
  m.Show("Dalej1", true);
  m.Enable("Dalej1", true);
  m.Enable("Dalej2", false);
  m.Show("Dalej2", false);
  m.Show("wstecz1", true);
  m.Show("wstecz2", false);
  m.Enable("wstecz2", false);
}

void Wizard::ExitButtonClick() {
  SetProgramClosing(true);
  impl_->CloseWindow();
}

void Wizard::Label1Click() { impl_->SetChecked("cbAdv", !impl_->controls["cbAdv"].checked); }
void Wizard::lblRunClick() { impl_->SetChecked("cbRun", !impl_->controls["cbRun"].checked); }
void Wizard::Label25Click() {
  impl_->SetChecked("cbCreate", !impl_->controls["cbCreate"].checked);
  CheckToggled("cbCreate", impl_->controls["cbCreate"].checked);
}
void Wizard::lblPPClick() { impl_->view.ShowPrivacyPolicy(); }

void Wizard::Image3Click() {
  const auto chosen = impl_->view.PickFolder("Select a directory");
  if (!chosen) return;
  const std::string& path = *chosen;
  impl_->SetText("KatalogEXE", (!path.empty() && path.back() == '\\') ? path + "vantiqo\\" : path + "\\vantiqo\\");
}

// ---- connection settings ----

void Wizard::cbProxyClick() {
  auto& m = *impl_;
  if (m.controls["cbProxy"].checked) {
    m.Enable("edtProxy", true);
    m.Enable("edtPort", true);
    m.view.SetBackground("edtProxy", Colour::White);
    m.view.SetBackground("edtPort", Colour::White);
    std::string host;
    int port = 0;
    if (ReadSystemProxy(host, port)) {
      m.SetText("edtProxy", host);
      m.SetText("edtPort", std::to_string(port));
    }
  } else {
    m.SetText("edtProxy", "");
    m.SetText("edtPort", "");
    m.Enable("edtProxy", false);
    m.Enable("edtPort", false);
    m.view.SetBackground("edtProxy", Colour::Grey);
    m.view.SetBackground("edtPort", Colour::Grey);
  }
}

bool Wizard::ReadSystemProxy(std::string& host, int& port) {
  auto& machine = impl_->machine;
  const char* key = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
  if (!machine.CreateKey(RegRoot::CurrentUser, key)) return false;
  if (machine.ReadInteger(RegRoot::CurrentUser, key, "ProxyEnable").value_or(0) != 1) return false;
  const std::string text = machine.ReadString(RegRoot::CurrentUser, key, "ProxyServer").value_or("");
  host.clear();
  port = 0;
  if (text.empty()) return true;
  std::string portText = text;
  while (portText.find(':') != std::string::npos) portText.erase(0, portText.find(':') + 1);
  ProxySettings rule;
  rule.portText = portText;
  port = rule.Port();
  std::string rest = text;
  while (rest.find("http://") != std::string::npos) rest.erase(0, 7);
  const auto cut = rest.find(":" + portText);
  if (cut != std::string::npos) rest.erase(cut, portText.size() + 1);
  host = rest;
  return true;
}

// ---- group selection ----

void Wizard::rgRegionClick(int index) {
  form_.account.region = index;
  if (!impl_->controls["InstallButon"].visible) FillGroupList();
}

void Wizard::FillGroupList() {
  auto& m = *impl_;
  form_.groups.clear();
  form_.selectedGroupRow = -1;
  const char* query = RegionQuery(form_.account.region);
  if (query != nullptr && m.store.IsOpen()) {
    try {
      SqlStatement rows(m.store, query);
      const int columns = rows.ColumnCount();
      int name = -1, g3 = -1, g6 = -1;
      for (int i = 0; i < columns; ++i) {
        const std::string c = rows.ColumnName(i);
        if (c == "Name") name = i;
        if (c == "G3") g3 = i;
        if (c == "G6") g6 = i;
      }
      while (name >= 0 && rows.Step()) {
        form_.groups.push_back(ListRow{rows.ColumnText(name), {rows.ColumnText(g3), rows.ColumnText(g6)}, 0});
      }
    } catch (const std::exception&) {
      // A query that cannot be prepared leaves the list empty.
    }
  }
  m.view.ListReset("ListaInwestycji", form_.groups);
}

void Wizard::RefillGroupList() { FillGroupList(); }

void Wizard::ListaInwestycjiClick() {
  const int i = form_.selectedGroupRow;
  if (i < 0 || static_cast<std::size_t>(i) >= form_.groups.size()) return;
  auto& row = form_.groups[static_cast<std::size_t>(i)];
  const bool mandatory = row.subItems.size() > 1 && row.subItems[1] == "1";
  row.picture = (row.picture > 0 && !mandatory) ? 0 : 1;
  impl_->view.ListRowChanged("ListaInwestycji", i, row);
}

void Wizard::Zaznaczwszystko1Click() {
  for (std::size_t i = 0; i < form_.groups.size(); ++i) {
    form_.groups[i].picture = 1;
    impl_->view.ListRowChanged("ListaInwestycji", static_cast<int>(i), form_.groups[i]);
  }
}

void Wizard::Odznaczwszystko1Click() {
  for (std::size_t i = 0; i < form_.groups.size(); ++i) {
    auto& row = form_.groups[i];
    if (row.subItems.size() > 1 && row.subItems[1] == "1") continue;
    row.picture = 0;
    impl_->view.ListRowChanged("ListaInwestycji", static_cast<int>(i), row);
  }
}

void Wizard::SuggestBtnClick() {
  impl_->machine.ShellOpen("http://" + impl_->settings.serviceHost + "/suggest.html", "");
}

void Wizard::CommitGroupSelection() {
  auto& m = *impl_;
  try {
    SqlStatement rows(m.store, "Select * From LstGrp  WHERE G6=1 order by G3");
    int name = -1, g3 = -1, g6 = -1;
    for (int i = 0; i < rows.ColumnCount(); ++i) {
      const std::string c = rows.ColumnName(i);
      if (c == "Name") name = i;
      if (c == "G3") g3 = i;
      if (c == "G6") g6 = i;
    }
    while (name >= 0 && rows.Step()) {
      form_.groups.push_back(ListRow{rows.ColumnText(name), {rows.ColumnText(g3), rows.ColumnText(g6)}, 1});
    }
  } catch (const std::exception&) {
  }
  m.view.ListReset("ListaInwestycji", form_.groups);
  if (form_.groups.empty()) return;
  SqlTransaction transaction(m.store);
  for (const auto& row : form_.groups) {
    if (row.picture == 1) {
      AppendDownloadRow(row.caption, row.subItems.empty() ? "" : row.subItems[0], ExpandLineBreaks("waiting..."));
      ExecSql(m.store, "UPDATE LstGrp SET WL = '1' WHERE Name = ?", {row.caption});
    } else {
      ExecSql(m.store, "UPDATE LstGrp SET WL = '0', NI = '0', NZ = '0', NP = '0' WHERE Name = ?", {row.caption});
    }
  }
  transaction.Commit();
}

// ---- diagnostics ----

void Wizard::FormKeyDown(int virtualKey, bool ctrl, bool alt) {
  if (ctrl && alt && virtualKey == 84) {
    impl_->Show("test", true);
    impl_->Show("Button1", true);
  }
}

void Wizard::Button1Click() {
  auto& m = *impl_;
  m.view.ShowUpdateNotice();
  if (m.controls["Button3"].visible) {
    m.Show("Memo4", false);
    m.Show("Button3", false);
  } else {
    m.Show("Button3", true);
    m.PlaceAt("Memo4", 0, 0, kWindowWidth, kWindowHeight - 65);
    m.Show("Memo4", true);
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

// ---- the UserInterface port ----

void Wizard::ShowMessage(std::string_view id, std::string_view text, MessageKind kind) {
  impl_->view.ShowMessage(id, text, kind);
}

bool Wizard::AskYesNo(std::string_view id, std::string_view caption, std::string_view text) {
  return impl_->view.AskYesNo(id, caption, text);
}

void Wizard::SetStatus(std::string_view text) {
  if (form_.RepairMode) return;
  impl_->SetText("lblPobieram", std::string(text));
}

void Wizard::SetProgressMax(std::int64_t maximum) {
  if (!form_.RepairMode) impl_->view.SetProgressMax(maximum);
}

void Wizard::SetProgress(std::int64_t position) {
  if (!form_.RepairMode) impl_->view.SetProgress(position);
}

void Wizard::AddLogLine(std::string_view line) {
  impl_->log.AddLogLine(line);
  impl_->view.LogLineAdded(line);
}

void Wizard::AppendDownloadRow(std::string_view caption, std::string_view shownName, std::string_view status) {
  form_.downloads.push_back(ListRow{std::string(caption), {std::string(shownName), std::string(status)}, 0});
  impl_->view.ListReset("Pobieram", form_.downloads);
}

int Wizard::FindDownloadRow(std::string_view name) {
  for (std::size_t i = 0; i < form_.downloads.size(); ++i) {
    if (EqualsNoCase(form_.downloads[i].caption, name)) return static_cast<int>(i);
  }
  return -1;
}

void Wizard::MarkRowStarted(std::string_view name, std::string_view status) {
  currentDownloadRow_ = FindDownloadRow(name);
  if (currentDownloadRow_ < 0) return;
  auto& row = form_.downloads[static_cast<std::size_t>(currentDownloadRow_)];
  row.subItems.resize(2);
  row.subItems[1] = std::string(status);
  impl_->view.ListRowChanged("Pobieram", currentDownloadRow_, row);
  impl_->view.StartTimer("TimerPobierz", 50);
}

bool Wizard::MarkRowFinished(std::string_view name, bool success) {
  if (form_.RepairMode) return false;
  for (std::size_t i = 0; i < form_.downloads.size(); ++i) {
    auto& row = form_.downloads[i];
    if (row.caption != name) continue;
    impl_->view.StopTimer("TimerPobierz");
    row.picture = success ? 1 : 2;
    row.subItems.resize(2);
    row.subItems[1] = ExpandLineBreaks("Finished");
    impl_->view.ListRowChanged("Pobieram", static_cast<int>(i), row);
    impl_->view.ListScrollTo("Pobieram", static_cast<int>(i));
    return true;
  }
  return false;
}

void Wizard::OnTimer(std::string_view timer) {
  if (timer == "TimerPobierz") {
    if (currentDownloadRow_ < 0 || static_cast<std::size_t>(currentDownloadRow_) >= form_.downloads.size()) return;
    auto& row = form_.downloads[static_cast<std::size_t>(currentDownloadRow_)];
    row.picture = (row.picture >= 3 && row.picture <= 24) ? row.picture + 1 : 3;
    impl_->view.ListRowChanged("Pobieram", currentDownloadRow_, row);
  } else if (timer == "THide") {
    impl_->view.StopTimer("THide");
    impl_->view.HideTaskbarButton();
  }
}

bool Wizard::ProcessPendingEvents() {
  const bool open = impl_->view.ProcessPendingEvents();
  return open && !ProgramClosing();
}

void Wizard::RunInUiThread(const std::function<void()>& work) {
  if (ProgramClosing()) return;
  impl_->view.RunInUiThread(work);
}

}  // namespace vq
