#pragma once
// Account registration: the enciphered registration request, its answer's
// name/value lines, and the machine identifiers other steps send too.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/local_time.h"
#include "common/wizard_values.h"
#include "net/service_session.h"
#include "platform/machine.h"
#include "service/service_context.h"
#include "system/machine_ids.h"

namespace vq {

// "yyyymmddhhnnss" of the moment a request is built.
std::string RequestStamp(const LocalTime& t);

// The index-th network adapter address as "00-1A-2B-3C-4D-5E"; "" past the end.
std::string MacAddressText(const Machine& machine, int index);
std::string MacAddressText(const std::vector<AdapterAddress>& addresses, int index);

// The thirteen text fields of the registration request, in order.
FormFields RegistrationFields(const ServiceContext& ctx, std::string_view email, const std::string& stamp);

// The machine code: Encrypt of the system volume serial; an earlier
// registration on this machine stored it as "MainCode".
std::string MachineCodeOf(const Machine& machine, const Settings& settings);

// Wyslij ("send"): one registration request; the answer in the ANSI code page, "0" on failure.
std::string Wyslij(const ServiceContext& ctx, std::string_view email, const std::string& stamp,
                   const std::string& uploadWinPath);

// DopisacDoRejestru ("add to the registry").
// Writes the name;value lines (ANSI, ended by LF CR) of a successful answer
// under the application key of HKEY_LOCAL_MACHINE; values are cut to 200
// characters. Names the installation writes itself ("Katalog", "Wersja",
// "PE", ...) are not written; `log` gets a line naming each.
void DopisacDoRejestru(Machine& machine, std::string_view ansiBody,
                       const std::function<void(std::string_view)>& log = {});

// Registers the installation; true when the service accepted it and left a cookie.
bool SendRegistration(const ServiceContext& ctx, const AccountEntry& account, const ProxySettings& proxy,
                      const std::function<LocalTime()>& clock = NowLocal);

}  // namespace vq
