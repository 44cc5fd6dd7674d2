#pragma once
// Writing out the payloads the installer carries: the portfolio store
// template and the updater service.
#include <string_view>

namespace vq {

class Machine;

// The template to dataFolder + "Settings\portfele.db" (replaced), then to
// userPath + "\vantiqo\Settings\portfele.db", where an existing store is
// first renamed to <tick count>.db. Each copy fails silently on its own; the
// per-user Settings folder is never created. True when both were written.
bool ExtractPortfolioStore(Machine& machine, std::string_view dataFolder, std::string_view userPath);

// HKLM "BRAN" and "TOUR" set empty, then the service archive unpacked into
// the installation folder. Fails silently; true when every entry was written.
bool ExtractUpdaterService(Machine& machine, std::string_view installFolder);

}  // namespace vq
