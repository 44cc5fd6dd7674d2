// First-use seeding of a sandbox machine: the registry values and folders a
// fresh Windows machine has.
#include <langinfo.h>
#include <locale.h>

#include <cstdlib>

#include "common/text.h"
#include "platform/sandbox/sandbox_machine.h"

namespace vq {

namespace fs = std::filesystem;
using sandbox::Hive;

namespace {

// Text values for the user's regional settings, held as UTF-8 and written to the registry
// unchanged by Seed.
struct International {
  std::string localeName, country, currency, shortDate, timeFormat, decimal;
};

// "Control Panel\International" of a machine set up for the host's locale.
International HostInternational() {
  std::string lang;
  // The first variable that is set and not empty wins, in the order POSIX gives them for money
  // formatting. That one locale then decides the date, time and decimal values too, so the set
  // stays consistent.
  for (const char* var : {"LC_ALL", "LC_MONETARY", "LANG"}) {
    if (const char* v = std::getenv(var); v && *v) {
      lang = v;
      break;
    }
  }
  // Cuts the charset and modifier, so "de_DE.UTF-8@euro" becomes "de_DE". With neither present,
  // find_first_of gives npos and the whole text is kept.
  const std::string base = lang.substr(0, lang.find_first_of(".@"));  // "pl_PL"
  struct Known {
    const char* posix;
    International values;
  };
  static const Known kKnown[] = {
      {"pl_PL", {"pl-PL", "Poland", "zł", "dd.MM.yyyy", "HH:mm:ss", ","}},
      {"en_US", {"en-US", "United States", "$", "M/d/yyyy", "h:mm:ss tt", "."}},
      {"en_GB", {"en-GB", "United Kingdom", "£", "dd/MM/yyyy", "HH:mm:ss", "."}},
      {"de_DE", {"de-DE", "Germany", "€", "dd.MM.yyyy", "HH:mm:ss", ","}},
      {"fr_FR", {"fr-FR", "France", "€", "dd/MM/yyyy", "HH:mm:ss", ","}},
      {"cs_CZ", {"cs-CZ", "Czech Republic", "Kč", "dd.MM.yyyy", "H:mm:ss", ","}},
  };
  for (const auto& k : kKnown)
    if (base == k.posix) return k.values;
  // The length test comes first so that base[2] and the later substr(3) are in range. "C", an
  // empty name and "POSIX" (five letters, but no underscore) all end here.
  if (base.size() < 5 || base[2] != '_') return kKnown[1].values;  // C / POSIX: as an en-US Windows

  // Fallback for a locale outside the table: "sv_SE" gives "sv-SE", with the bare code "SE" as
  // country. The currency and decimal sign are refined below if the host knows the locale.
  International out{
      base.substr(0, 2) + "-" + base.substr(3), base.substr(3), "", "yyyy-MM-dd", "HH:mm:ss", "."};
  // Takes the full name, as the charset is part of which locale gets loaded. A locale that isn't
  // installed yields null, leaving an empty currency and "." as decimal sign.
  if (locale_t loc = newlocale(LC_ALL_MASK, lang.c_str(), static_cast<locale_t>(0))) {
    std::string currency = nl_langinfo_l(CRNCYSTR, loc);
    // CRNCYSTR starts with a position mark: "-" before the amount, "+" after it, "." in place of
    // the radix. Only the symbol is wanted, so "-$" becomes "$".
    if (!currency.empty() && (currency[0] == '-' || currency[0] == '+' || currency[0] == '.'))
      currency.erase(0, 1);
    out.currency = currency;
    if (const char* radix = nl_langinfo_l(RADIXCHAR, loc); radix && *radix) out.decimal = radix;
    // The langinfo strings belong to the locale, so it is freed only after both have been copied
    // into std::string.
    freelocale(loc);
  }
  return out;
}

}  // namespace

// Writes the registry first, collecting folder paths on the way, and creates the folders last.
// Nothing here checks for an earlier seeding; the values are written on every call.
void SandboxMachine::Seed() {
  auto& reg = *registry_;
  // Leaves the value's kind at the RegValue default, so this helper is for text only; numbers set
  // the kind themselves, as ProxyEnable does below.
  auto str = [&reg](Hive hive, std::string_view key, std::string_view name, std::string_view text) {
    RegValue v;
    v.name = std::string(name);
    v.text = std::string(text);
    reg.WriteValue(hive, key, v);
  };
  const std::string user = profile_.userName;
  const std::string profileDir = "C:\\Users\\" + user;
  const std::string appData = profileDir + "\\AppData\\Roaming";
  const std::string commonAppData = "C:\\ProgramData";

  str(Hive::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir",
      "C:\\Program Files");
  const char* shellFolders = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
  // Each pair serves twice, as a registry value and as a folder to create, so a path read from the
  // registry also has a directory behind it.
  const std::vector<std::pair<std::string, std::string>> common = {
      {"Common AppData", commonAppData},
      {"Common Desktop", "C:\\Users\\Public\\Desktop"},
      {"Common Documents", "C:\\Users\\Public\\Documents"},
      {"Common Start Menu", commonAppData + "\\Microsoft\\Windows\\Start Menu"},
      {"Common Programs", commonAppData + "\\Microsoft\\Windows\\Start Menu\\Programs"},
      {"Common Startup", commonAppData + "\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"},
  };
  const std::vector<std::pair<std::string, std::string>> personal = {
      {"AppData", appData},
      {"Local AppData", profileDir + "\\AppData\\Local"},
      {"Desktop", profileDir + "\\Desktop"},
      {"Personal", profileDir + "\\Documents"},
      {"Start Menu", appData + "\\Microsoft\\Windows\\Start Menu"},
      {"Programs", appData + "\\Microsoft\\Windows\\Start Menu\\Programs"},
      {"Startup", appData + "\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"},
  };
  // Folders with no Shell Folders value of their own; the paths of both tables are appended to
  // them below.
  std::vector<std::string> folders = {"C:\\Program Files", "C:\\Windows\\System32",
                                      profileDir + "\\AppData\\Local\\Temp",
                                      commonAppData + "\\Microsoft\\Internet Explorer\\Quick Launch",
                                      appData + "\\Microsoft\\Internet Explorer\\Quick Launch"};
  for (const auto& [name, path] : common) {
    str(Hive::LocalMachine, shellFolders, name, path);
    folders.push_back(path);
  }
  for (const auto& [name, path] : personal) {
    str(Hive::CurrentUser,
        std::string("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"), name, path);
    folders.push_back(path);
  }

  const International intl = HostInternational();
  const char* intlKey = "Control Panel\\International";
  str(Hive::CurrentUser, intlKey, "LocaleName", intl.localeName);
  str(Hive::CurrentUser, intlKey, "sCountry", intl.country);
  str(Hive::CurrentUser, intlKey, "sCurrency", intl.currency);
  str(Hive::CurrentUser, intlKey, "sShortDate", intl.shortDate);
  str(Hive::CurrentUser, intlKey, "sTimeFormat", intl.timeFormat);
  str(Hive::CurrentUser, intlKey, "sDecimal", intl.decimal);

  RegValue proxyOff;
  proxyOff.name = "ProxyEnable";
  proxyOff.kind = RegKind::Integer;
  proxyOff.number = 0;
  reg.WriteValue(Hive::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings",
                 proxyOff);
  // These keys get no values here; they are created so that they are present even while empty.
  reg.CreateKey(Hive::LocalMachine, "SOFTWARE\\Classes");
  reg.CreateKey(Hive::LocalMachine, "SYSTEM\\CurrentControlSet\\Services");
  reg.CreateKey(Hive::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run");
  reg.CreateKey(Hive::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Run");

  // The folders exist on a real machine; their Windows paths are plain
  // (no "..", no links), so they map straight under drive_c.
  for (const auto& folder : folders) {
    // Dropping the first three characters removes "C:\", so every entry must start with a drive
    // prefix of that length and belong on drive C. "C:\Windows\System32" ends up as
    // drive_c/Windows/System32 under root_.
    fs::path host = root_ / "drive_c";
    for (const auto& part : SplitText(std::string_view(folder).substr(3), '\\'))
      if (!part.empty()) host /= part;
    // The error_code overload reports failure without throwing, and an existing directory is no
    // error. The result isn't examined, so one folder that can't be made doesn't stop the rest.
    std::error_code ec;
    fs::create_directories(host, ec);
  }
}

}  // namespace vq
