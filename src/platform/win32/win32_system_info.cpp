// Win32 machine: known folders, locale and machine identifiers.
// winsock2.h before windows.h, which would otherwise bring the old winsock.h.
#include <winsock2.h>
// (kept apart so the order stays)
#include "platform/win32/win32_machine.h"
// After windows.h: these rely on its types.
#include <iphlpapi.h>
#include <knownfolders.h>
#include <nb30.h>
#include <shlobj.h>

#include <cstring>
#include <iterator>
#include <vector>

namespace vq {

using win32::Utf8;

namespace {

// FOLDERID constants live for the whole program, so returning a reference is sound. The roaming
// folder doubles as the result for a value outside the enumeration.
const KNOWNFOLDERID& FolderId(KnownFolder folder) {
  switch (folder) {
    case KnownFolder::ProgramFiles:
      return FOLDERID_ProgramFiles;
    case KnownFolder::CommonAppData:
      return FOLDERID_ProgramData;
    case KnownFolder::UserAppData:
      break;
  }
  return FOLDERID_RoamingAppData;
}

std::optional<std::string> LocaleText(LCTYPE type) {
  wchar_t buffer[128];
  const int n = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, buffer, static_cast<int>(std::size(buffer)));
  // Zero means the call failed, which includes a value too long for the buffer, and one means an
  // empty text. Both give no value. A decimal comma returns n = 2, and the view then covers one
  // character.
  if (n <= 1) return std::nullopt;  // n counts the terminating NUL
  return Utf8(std::wstring_view(buffer, static_cast<std::size_t>(n - 1)));
}

UCHAR RunNetbios(NCB& ncb) { return Netbios(&ncb); }

// The adapter status of one LAN adapter, after the reset it needs.
std::optional<AdapterAddress> NetbiosAddress(UCHAR lana) {
  // Both control blocks start zeroed and their commands carry no asynchronous flag, so each
  // Netbios call returns only when its request is done. That is what lets the blocks and the
  // status buffer live on the stack.
  NCB reset{};
  reset.ncb_command = NCBRESET;
  reset.ncb_lana_num = lana;
  if (RunNetbios(reset) != NRC_GOODRET) return std::nullopt;
  UCHAR status[60] = {};  // the adapter address is its first 6 bytes
  NCB query{};
  query.ncb_command = NCBASTAT;
  query.ncb_lana_num = lana;
  // NetBIOS names are 16 bytes padded with spaces and have no terminator. A name starting with an
  // asterisk asks for the local adapter.
  std::memcpy(query.ncb_callname, "*               ", NCBNAMSZ);
  query.ncb_buffer = status;
  query.ncb_length = sizeof status;
  const UCHAR rc = RunNetbios(query);
  // A buffer length complaint is accepted along with success. The buffer was zeroed, so bytes the
  // call left unwritten read as 0 and not as old stack contents.
  if (rc != NRC_GOODRET && rc != NRC_BUFLEN) return std::nullopt;
  AdapterAddress a{};
  std::memcpy(a.data(), status, a.size());
  return a;
}

// std::nullopt when NetBIOS itself is missing.
std::optional<std::vector<AdapterAddress>> NetbiosAddresses() {
  LANA_ENUM lanas{};
  NCB ncb{};
  ncb.ncb_command = NCBENUM;
  ncb.ncb_buffer = reinterpret_cast<PUCHAR>(&lanas);
  ncb.ncb_length = sizeof lanas;
  if (RunNetbios(ncb) != NRC_GOODRET) return std::nullopt;
  // Adapters that fail to answer are left out, so the result can be empty although NetBIOS is
  // present. The second bound is the size of the lana array.
  std::vector<AdapterAddress> out;
  for (UCHAR i = 0; i < lanas.length && i < MAX_LANA + 1; ++i)
    if (auto a = NetbiosAddress(lanas.lana[i])) out.push_back(*a);
  return out;
}

std::vector<AdapterAddress> IpHelperAddresses() {
  std::vector<AdapterAddress> out;
  const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  ULONG size = 16 * 1024;
  std::vector<BYTE> buffer;
  // Starting with the overflow code lets the loop run its first pass. On overflow the call stores
  // the size it needs, and the next pass allocates that much. Adapters can appear between two
  // calls, hence several passes.
  ULONG rc = ERROR_BUFFER_OVERFLOW;
  for (int attempt = 0; attempt < 4 && rc == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer.resize(size);
    rc = GetAdaptersAddresses(AF_UNSPEC, flags, nullptr,
                              reinterpret_cast<PIP_ADAPTER_ADDRESSES>(buffer.data()), &size);
  }
  if (rc != NO_ERROR) return out;
  // The list nodes and their Next pointers lie inside the buffer, which must therefore stay alive
  // and unresized during the walk.
  for (auto* a = reinterpret_cast<PIP_ADAPTER_ADDRESSES>(buffer.data()); a; a = a->Next) {
    if (a->IfType == IF_TYPE_SOFTWARE_LOOPBACK || a->PhysicalAddressLength != 6) continue;
    AdapterAddress address{};
    std::memcpy(address.data(), a->PhysicalAddress, address.size());
    if (address != AdapterAddress{}) out.push_back(address);
  }
  return out;
}

}  // namespace

// The result has no trailing backslash unless it is a drive root: "D:\Data\" becomes "D:\Data",
// while "D:\" has three characters and stays, since "D:" would mean the current folder of that
// drive.
std::optional<std::string> Win32Machine::KnownFolderPath(KnownFolder folder) const {
  PWSTR path = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(FolderId(folder), KF_FLAG_DEFAULT, nullptr, &path);
  std::optional<std::string> out;
  if (SUCCEEDED(hr) && path && *path) out = Utf8(path);
  // The shell requires this release after a failed call too, and a null pointer is accepted.
  CoTaskMemFree(path);
  while (out && out->size() > 3 && out->back() == '\\') out->pop_back();
  return out;
}

std::string Win32Machine::TempPath() const {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD n = GetTempPathW(static_cast<DWORD>(std::size(buffer)), buffer);
  // On success n excludes the NUL; when the buffer is too small it is the size needed, so anything
  // above MAX_PATH means the buffer holds no path.
  if (n == 0 || n > MAX_PATH) return "C:\\Windows\\Temp\\";
  std::string text = Utf8(std::wstring_view(buffer, n));
  if (text.back() != '\\') text += '\\';
  return text;
}

int Win32Machine::AnsiCodePage() const { return static_cast<int>(GetACP()); }

RegionalFormats Win32Machine::UserRegionalFormats() const {
  RegionalFormats f;
  if (auto v = LocaleText(LOCALE_STIMEFORMAT)) f.longTimeFormat = *v;
  if (auto v = LocaleText(LOCALE_SSHORTDATE)) f.shortDateFormat = *v;
  if (auto v = LocaleText(LOCALE_SDECIMAL)) f.decimalSeparator = *v;
  return f;
}

std::optional<std::uint32_t> Win32Machine::VolumeSerial(char driveLetter) const {
  // Setting this bit folds ASCII capitals to small letters: 'C' (0x43) becomes 'c' (0x63). No
  // other character is moved into the range tested next.
  const char d = static_cast<char>(driveLetter | 0x20);
  if (d < 'a' || d > 'z') return std::nullopt;
  const wchar_t root[] = {static_cast<wchar_t>(d - 'a' + 'A'), L':', L'\\', L'\0'};
  DWORD serial = 0;
  if (!GetVolumeInformationW(root, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0)) return std::nullopt;
  return serial;
}

// NetBIOS first, as the identifiers were always taken; the IP helper only
// where NetBIOS is missing or knows no adapter.
std::vector<AdapterAddress> Win32Machine::AdapterAddresses() const {
  auto viaNetbios = NetbiosAddresses();
  if (viaNetbios && !viaNetbios->empty()) return *viaNetbios;
  return IpHelperAddresses();
}

std::uint64_t Win32Machine::TickCount() const { return GetTickCount64(); }

void Win32Machine::Beep() { MessageBeep(MB_OK); }

}  // namespace vq
