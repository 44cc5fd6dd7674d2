#include "stores/settings_store.h"

#include <exception>
#include <optional>
#include <vector>

#include "common/text.h"
#include "common/user_interface.h"
#include "platform/machine.h"
#include "stores/settings_schema.h"
#include "stores/step_transaction.h"
#include "stores/store_operations.h"

namespace vq {

std::string SettingsStorePath(std::string_view allUserPath) {
  return std::string(allUserPath) + "\\vantiqo\\Settings\\settings.db";
}

namespace {

// Opens without proof and runs ListTables; the engine's error on failure.
std::optional<std::string> TryOpen(const std::filesystem::path& hostPath, bool emptyKey,
                                   SqlConnection& store) {
  SqlOpenOptions options;
  options.create = false;
  options.proveReadable = false;
  if (emptyKey) options.key = std::string();
  // A failed open throws past both attempts: it ends the operation without a dialog.
  store = SqlConnection::Open(hostPath, options);
  try {
    // Opening alone reads no page, so a damaged or encrypted file shows only here, at the first
    // read.
    ListTables(store);
    return std::nullopt;
  } catch (const SqlError& e) {
    store.Close();
    return std::string(e.what());
  }
}

}  // namespace

bool OpenSettingsStoreAt(const std::filesystem::path& hostPath, std::string_view shownPath, UserInterface& ui,
                         SqlConnection& store) {
  store.Close();
  try {
    std::error_code ec;
    // An error while checking counts as missing. That does no harm to an existing file, because
    // the create flag never empties one.
    if (!std::filesystem::exists(hostPath, ec)) {
      SqlOpenOptions create;
      create.proveReadable = false;
      SqlConnection::Open(hostPath, create);  // leaves an empty file behind
    }
    // A returned value is the failure text, so the second attempt runs only after the first has
    // failed, and the dialog carries the second one's message. TryOpen has already closed the
    // store by then.
    if (TryOpen(hostPath, false, store)) {
      if (const auto error = TryOpen(hostPath, true, store)) {
        ui.ShowMessage("store-open-failed", *error + "\r" + std::string(shownPath), MessageKind::Error);
        return false;
      }
    }
    // These settings belong to the connection and not to the file, so they are set again at each
    // open.
    store.Execute("PRAGMA count_changes=OFF;");
    store.Execute("PRAGMA temp_store = MEMORY;");
    store.Execute("PRAGMA cache_size = 4000000;");
    {
      StepTransaction transaction(store, nullptr);  // each statement's outcome as on its own
      CheckTables(store, ui);
      transaction.Commit();
    }
    return true;
  } catch (const std::exception&) {
    store.Close();
    return false;
  }
}

bool OpenSettingsStore(Machine& machine, UserInterface& ui, std::string_view storeWinPath,
                       SqlConnection& store) {
  std::filesystem::path host;
  try {
    host = machine.HostPath(storeWinPath);
  } catch (const MachineError& e) {
    // A path the machine refuses (a link on the way) is said as the engine's errors are.
    store.Close();
    ui.ShowMessage("store-open-failed", std::string(e.what()) + "\r" + std::string(storeWinPath),
                   MessageKind::Error);
    return false;
  }
  return OpenSettingsStoreAt(host, storeWinPath, ui, store);
}

void FixIndeksLinks(SqlConnection& store) noexcept {
  try {
    struct Link {
      std::string group, lp, target;
    };
    std::vector<Link> links;
    {
      // The links are collected first so that no read of Indeks is under way while its rows are
      // updated. A NULL G7 fails the comparison and is left out; " 3 " is trimmed to "3".
      SqlStatement linked(store, "SELECT GRP, Lp, G7 FROM Indeks WHERE G7 <> ''");
      while (linked.Step()) {
        Link link{linked.ColumnText(0), linked.ColumnText(1), std::string(TrimText(linked.ColumnText(2)))};
        if (!link.target.empty() && link.target != "0") links.push_back(std::move(link));
      }
    }
    SqlStatement named(store, "SELECT R9, R10 FROM Indeks WHERE GRP = ? AND Lp = ? ORDER BY NRId LIMIT 1");
    for (const Link& link : links) {
      named.BindText(1, link.group).BindText(2, link.target);
      const bool found = named.Step();
      const std::string r9 = found ? named.ColumnText(0) : std::string();
      const std::string r10 = found ? named.ColumnText(1) : std::string();
      // Reset comes after the texts are copied, as it invalidates them, and before the continue,
      // as a statement still on a row refuses the next BindText.
      named.Reset();
      if (!found) continue;
      // A failed update is ignored and the loop goes on. Lookups see earlier updates, so in a
      // chain of links the result depends on the order of the rows.
      ExecSql(store, "UPDATE Indeks SET R9 = ?, R10 = ? WHERE GRP = ? AND Lp = ?",
              {r9, r10, link.group, link.lp});
    }
  } catch (...) {
    // A store the fix-up cannot read simply keeps its values.
  }
}

}  // namespace vq
