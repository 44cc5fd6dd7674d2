// The connection page: the proxy option and the system's proxy setting.
#include <optional>
#include <string_view>

#include "common/case_fold.h"
#include "common/text.h"
#include "install/wizard.h"
#include "install/wizard_impl.h"
#include "platform/machine.h"

namespace vq {

namespace {

struct ProxyAddress {
  std::string host;
  int port = 0;
};

// "host:port", "http://host:port" or "host" (port 8080).
ProxyAddress SplitProxyAddress(const std::string& text) {
  std::string portText = text;
  while (portText.find(':') != std::string::npos) portText.erase(0, portText.find(':') + 1);
  ProxySettings rule;
  rule.portText = portText;
  std::string rest = text;
  while (rest.find("http://") != std::string::npos) rest.erase(0, 7);
  const auto cut = rest.find(":" + portText);
  if (cut != std::string::npos) rest.erase(cut, portText.size() + 1);
  return {rest, rule.Port()};
}

// The per-protocol form, "http=host:port;https=host:port;socks=host:port",
// is no address as a whole: the HTTP entry serves, else the first entry of
// another scheme but SOCKS, which is no HTTP proxy. Entries without a host
// are passed over.
std::optional<ProxyAddress> PickHttpProxyEntry(const std::string& text) {
  std::optional<ProxyAddress> http, other;
  for (const std::string& part : SplitText(text, ';')) {
    const std::string_view entry = TrimText(part);
    const auto equals = entry.find('=');
    const bool named = equals != std::string_view::npos;
    const std::string_view scheme = named ? TrimText(entry.substr(0, equals)) : std::string_view();
    ProxyAddress address = SplitProxyAddress(std::string(TrimText(named ? entry.substr(equals + 1) : entry)));
    if (address.host.empty()) continue;
    if (EqualsNoCase(scheme, "http")) {
      if (!http) http = std::move(address);
    } else if (!EqualsNoCase(scheme, "socks") && !other) {
      other = std::move(address);
    }
  }
  return http ? http : other;
}

}  // namespace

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

bool Wizard::ReadSystemProxy(std::string& host, int& port) {
  auto& machine = impl_->machine;
  const char* key = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
  if (!machine.CreateKey(RegRoot::CurrentUser, key)) return false;
  if (machine.ReadInteger(RegRoot::CurrentUser, key, "ProxyEnable").value_or(0) != 1) return false;
  const std::string text = machine.ReadString(RegRoot::CurrentUser, key, "ProxyServer").value_or("");
  host.clear();
  port = 0;
  if (text.empty()) return true;
  const std::optional<ProxyAddress> address =
      text.find('=') == std::string::npos ? SplitProxyAddress(text) : PickHttpProxyEntry(text);
  if (!address) return false;
  host = address->host;
  port = address->port;
  return true;
}

}  // namespace vq
