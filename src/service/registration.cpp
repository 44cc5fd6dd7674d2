/*
 * Sends the registration form and stores what the service returns in the program's settings.
 * SendRegistration leads: for each attempt it makes a new stamp, and Wyslij posts the fields built
 * by RegistrationFields together with a file. Once an answer passes the digest check and is not a
 * refusal, the proxy and currency are written, and DopisacDoRejestru adds the values the service
 * sent. The stamp links the encrypted fields of one request, so all of them must be built with the
 * same one.
 */
#include "service/registration.h"

#include <array>
#include <cstdio>

#include "common/case_fold.h"
#include "common/code_page.h"
#include "common/user_interface.h"
#include "net/answer_envelope.h"
#include "net/cookie_store.h"
#include "platform/machine.h"
#include "system/folders.h"
#include "system/registry_entries.h"

namespace vq {

// Zero padding gives each part a fixed width, so month 3 becomes "03" and a four-digit year yields
// 14 digits in all.
std::string RequestStamp(const LocalTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return buf;
}

std::string MacAddressText(const Machine& machine, int index) {
  return MacAddressText(machine.AdapterAddresses(), index);
}

// An index without an adapter gives an empty text, so callers may ask for a third address on a
// machine that has two. The bytes 0, 1, 10, 11, 12, 255 give "00-01-0A-0B-0C-FF".
std::string MacAddressText(const std::vector<AdapterAddress>& addresses, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= addresses.size()) return {};
  const auto& a = addresses[static_cast<std::size_t>(index)];
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02X-%02X-%02X-%02X-%02X-%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
  return buf;
}

std::string MachineCodeOf(const Machine& machine, const Settings& settings) {
  const CipherConfig cipher{settings.fieldCipherKey, settings.fieldCipherIV, machine.AnsiCodePage()};
  return Encrypt(SystemVolumeSerial(machine), cipher);
}

namespace {

std::string RegionalValue(const ServiceContext& ctx, const char* name) {
  // A missing value reads as "", as the registry readers give it.
  return ReadUserSetting(ctx.machine, ctx.ui, "Control Panel\\International\\", name);
}

}  // namespace

FormFields RegistrationFields(const ServiceContext& ctx, std::string_view email, const std::string& stamp) {
  const CipherConfig cipher = ctx.Cipher();
  // Each value is encrypted together with the stamp. The stamp itself travels in field 12 through
  // Encrypt, which takes no stamp.
  auto enc = [&](const std::string& plain) { return EncryptBY(plain, stamp, cipher); };
  FormFields f;
  f.push_back({"MAX_FILE_SIZE", "100000"});
  f.push_back({"5", enc(RegionalValue(ctx, "LocaleName") + " " + RegionalValue(ctx, "sCountry") + ";")});
  f.push_back({"2", enc(RegionalValue(ctx, "sCurrency") + ";")});
  f.push_back({"6", enc(std::string(email) + ";")});
  f.push_back({"3", enc(RegionalValue(ctx, "sShortDate") + ";")});
  // One look at the adapters serves all three: on Windows each asks every adapter again.
  const auto adapters = ctx.machine.AdapterAddresses();
  // A missing adapter still sends its field, holding just the encrypted semicolon, so the set of
  // fields is the same on every machine.
  f.push_back({"4", enc(MacAddressText(adapters, 0) + ";")});
  f.push_back({"7", enc(MacAddressText(adapters, 1) + ";")});
  f.push_back({"1", enc(MacAddressText(adapters, 2) + ";")});
  f.push_back({"11", enc("8_2_0;")});
  f.push_back({"8", enc("vantiqo;")});
  f.push_back({"9", enc(SystemVolumeSerial(ctx.machine) + ";")});
  f.push_back({"10", enc(Nrseryjny(ctx.machine) + ";")});
  f.push_back({"12", Encrypt(stamp, cipher)});
  return f;
}

// Any exception, whether from building the fields or from sending them, becomes the text "0". The
// caller then puts it through the same digest check as a real answer.
std::string Wyslij(const ServiceContext& ctx, std::string_view email, const std::string& stamp,
                   const std::string& uploadWinPath) {
  try {
    const FilePart store{"plikuzytkownika", ctx.machine.HostPath(uploadWinPath), "image/gif"};
    return WyslijRequest(ctx.session, "/Mody/VQ/install_vq.php", RegistrationFields(ctx, email, stamp), store,
                         ctx.CodePage(), &ctx.ui);
  } catch (const std::exception&) {
    return "0";
  }
}

namespace {

// Values of the application key that the installation writes itself (its
// initial values, the registration's proxy and currency, the catalogue's
// update time, the updater's payload marks): the service never sets them,
// since removal and the updater service trust "Katalog" as the program's folder.
constexpr std::array<std::string_view, 14> kInstallationValues = {
    "Katalog",         "Profile",        "Wersja", "PE", "PA",   "PP",
    "Przypomnij",      "Relase",         "Proxy",  "BC", "BRAN", "TOUR",
    "LastUpdate_Data", "LastUpdate_Time"};

// Registry value names ignore case, so the comparison must too; otherwise "katalog" would pass and
// overwrite "Katalog".
bool IsInstallationValue(std::string_view name) {
  for (std::string_view owned : kInstallationValues)
    if (EqualsNoCase(name, owned)) return true;
  return false;
}

}  // namespace

void DopisacDoRejestru(Machine& machine, std::string_view ansiBody,
                       const std::function<void(std::string_view)>& log) {
  const int codePage = machine.AnsiCodePage();
  while (!ansiBody.empty()) {
    const auto cr = ansiBody.find('\r');
    std::string_view line;
    if (cr == std::string_view::npos) {
      // A last line without its CR is still taken, and ends the loop.
      line = ansiBody;
      if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
      ansiBody = {};
    } else {
      // The byte before the CR is dropped with it, which suits lines ending in LF CR. For
      // "A;1\n\r" the CR is at 4, the line becomes "A;1" and five bytes are consumed.
      line = ansiBody.substr(0, cr == 0 ? 0 : cr - 1);
      ansiBody.remove_prefix(cr + 1);
    }
    const auto semicolon = line.find(';');
    // Only the first semicolon separates: "A;b;c" gives the name "A" and the value "b;c". Without
    // one the whole line is the name and the value is empty.
    const std::string_view name = line.substr(0, semicolon);
    std::string_view value =
        semicolon == std::string_view::npos ? std::string_view{} : line.substr(semicolon + 1);
    // The limit counts bytes in the ANSI code page, before conversion, so the stored UTF-8 text
    // may be longer.
    if (value.size() > 200) value = value.substr(0, 200);
    const std::string utf8Name = FromAnsi(name, codePage);
    if (IsInstallationValue(utf8Name)) {
      if (log) log("Pomijam wartość rejestru należącą do instalacji : " + utf8Name);
      continue;
    }
    WriteMachineSetting(machine, utf8Name, FromAnsi(value, codePage));
  }
}

bool SendRegistration(const ServiceContext& ctx, const AccountEntry& account, const ProxySettings& proxy,
                      const std::function<LocalTime()>& clock) {
  try {
    std::string answerText;
    bool valid = false;
    for (int attempt = 0; attempt < kRequestAttempts && !ProgramClosing(); ++attempt) {
      ctx.ui.AddLogLine("wyslij " + std::to_string(attempt));
      const std::string upload = ctx.machine.TempPath() + "zv/reg.db";
      // The stamp is taken anew for each attempt, so a repeated request is encrypted afresh and
      // does not resend the earlier fields.
      const std::string answer = Wyslij(ctx, account.email, RequestStamp(clock()), upload);
      answerText = std::string(CutAtEnd(answer));
      if (CheckAnswerDigest(answerText)) {
        valid = true;
        break;
      }
    }
    if (!valid) {
      ctx.ui.AddLogLine("Brak połączenia z serwerem!");
      return false;
    }
    const std::string body(SkipDigestLine(answerText));
    if (body == "0") return false;  // refused by the service

    // Nothing is written until the service has accepted the request. Without a proxy only the
    // switch changes, and a host and port stored earlier stay.
    WriteMachineSetting(ctx.machine, "Proxy", proxy.useProxy ? "1" : "0");
    if (proxy.useProxy) {
      WriteMachineSetting(ctx.machine, "PA", proxy.host);
      WriteMachineSetting(ctx.machine, "PP", proxy.portText);
    }
    WriteMachineSetting(ctx.machine, "BC", account.currency);
    DopisacDoRejestru(ctx.machine, body, [&ui = ctx.ui](std::string_view line) { ui.AddLogLine(line); });
    // Success also requires that the session holds a cookie. The settings written above remain
    // even when this gives false.
    return !ctx.session.Cookies().Cookies().empty();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace vq
