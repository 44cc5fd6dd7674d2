#pragma once
// Opening the settings store for the wizard's thread, and the index link
// fix-up that runs after the download has started.
#include <filesystem>
#include <string>
#include <string_view>

#include "stores/sql_connection.h"

namespace vq {

class Machine;
class UserInterface;

// <all-users application data> + "\vantiqo\Settings\settings.db".
std::string SettingsStorePath(std::string_view allUserPath);

// Opens the store without a key (creating an empty file when it is missing),
// proves it readable, tunes the connection and runs CheckTables. A store
// that cannot be read on both attempts shows the "store-open-failed" error
// with the engine's message and, on the next line, the path. On false the
// connection is left closed.
bool OpenSettingsStore(Machine& machine, UserInterface& ui, std::string_view storeWinPath,
                       SqlConnection& store);
// The same on a host file; `shownPath` is the path the message names.
bool OpenSettingsStoreAt(const std::filesystem::path& hostPath, std::string_view shownPath, UserInterface& ui,
                         SqlConnection& store);

// Rows of Indeks whose G7 names another row of the same group by its Lp get
// that row's R9 and R10. A G7 of "0" or one that names no row leaves the row
// alone. Never throws.
void FixIndeksLinks(SqlConnection& store) noexcept;

}  // namespace vq
