// The connection page: the proxy option and the system's proxy setting.
#include "install/wizard.h"
#include "install/wizard_impl.h"
#include "platform/machine.h"

namespace vq {

// Both edits are opened before ReadSystemProxy is asked, so they stay usable and keep their text
// when the system has no proxy switched on. Unticking empties them too.
void Wizard::cbProxyClick() {
  auto& m = *impl_;
  if (m.board.At(ctl::cbProxy).checked) {
    m.board.Enable(ctl::edtProxy, true);
    m.board.Enable(ctl::edtPort, true);
    m.board.SetBackground(ctl::edtProxy, Colour::White);
    m.board.SetBackground(ctl::edtPort, Colour::White);
    std::string host;
    int port = 0;
    if (ReadSystemProxy(host, port)) {
      m.board.SetText(ctl::edtProxy, host);
      m.board.SetText(ctl::edtPort, std::to_string(port));
    }
  } else {
    m.board.SetText(ctl::edtProxy, "");
    m.board.SetText(ctl::edtPort, "");
    m.board.Enable(ctl::edtProxy, false);
    m.board.Enable(ctl::edtPort, false);
    m.board.SetBackground(ctl::edtProxy, Colour::Grey);
    m.board.SetBackground(ctl::edtPort, Colour::Grey);
  }
}

// A false return leaves host and port as the caller had them. True with an empty host and port 0
// means the proxy is on but no server is named, and the click then shows "0" as the port.
bool Wizard::ReadSystemProxy(std::string& host, int& port) {
  auto& machine = impl_->machine;
  const char* key = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
  if (!machine.CreateKey(RegRoot::CurrentUser, key)) return false;
  if (machine.ReadInteger(RegRoot::CurrentUser, key, "ProxyEnable").value_or(0) != 1) return false;
  const std::string text = machine.ReadString(RegRoot::CurrentUser, key, "ProxyServer").value_or("");
  host.clear();
  port = 0;
  if (text.empty()) return true;
  // The text after the last colon is the port: "myproxy:8080" gives "8080".
  std::string portText = text;
  while (portText.find(':') != std::string::npos) portText.erase(0, portText.find(':') + 1);
  ProxySettings rule;
  rule.portText = portText;
  port = rule.Port();
  std::string rest = text;
  while (rest.find("http://") != std::string::npos) rest.erase(0, 7);
  // Cutting ":8080" leaves "myproxy". A text without a colon has no match here and stays whole as
  // the host.
  const auto cut = rest.find(":" + portText);
  if (cut != std::string::npos) rest.erase(cut, portText.size() + 1);
  host = rest;
  return true;
}

}  // namespace vq
