// The group page: the region's groups in the list ("ListaInwestycji"), the
// user's ticks, and committing the choice to the settings store.
#include "common/text.h"
#include "install/ui_relay.h"
#include "install/wizard.h"
#include "install/wizard_impl.h"
#include "platform/machine.h"
#include "stores/group_rows.h"
#include "stores/sql_connection.h"
#include "stores/store_operations.h"

namespace vq {

namespace {

// The region queries of the group list (two blanks after the table name, as stored).
const char* RegionQuery(int region) {
  switch (region) {
    case 0:
      return "Select * From LstGrp  WHERE G6<>1 and G3 like \"%(US)\" order by G3";
    case 1:
      return "Select * From LstGrp  WHERE G6<>1 and (G3 not like \"%(India)\") and (G3 not like \"%(US)\") "
             "order "
             "by G3";
    case 2:
      return "Select * From LstGrp  WHERE G6<>1 and G3 like \"%(India)\" order by G3";
    case 3:
      return "Select * From LstGrp  WHERE G6<>1 order by G3";
    default:
      return nullptr;
  }
}

// The list shows the groups' names with their G3 and G6 columns; without a
// Name column it stays empty.
GroupRowsQuery GroupListQuery(std::string_view sql) {
  return GroupRowsQuery{sql, {"Name", "G3", "G6"}, ColumnMatch::Exact, true};
}

// Rows of the list, ticked or not, appended as the query reads them.
void AppendGroupRows(SqlConnection& store, std::string_view sql, int picture, std::vector<ListRow>& rows) {
  ForEachGroupRow(store, GroupListQuery(sql), [&](const std::vector<std::string>& v) {
    rows.push_back(ListRow{v[0], {v[1], v[2]}, picture});
  });
}

bool Mandatory(const ListRow& row) { return row.subItems.size() > 1 && row.subItems[1] == "1"; }

}  // namespace

void Wizard::rgRegionClick(int index) {
  form_.account.region = index;
  impl_->board.At(ctl::rgRegion).selected = index;
  if (!impl_->board.At(ctl::InstallButon).visible) FillGroupList();
}

void Wizard::FillGroupList() {
  auto& m = *impl_;
  form_.groups.clear();
  form_.selectedGroupRow = -1;
  const char* query = RegionQuery(form_.account.region);
  if (query != nullptr && m.store.IsOpen()) {
    try {
      AppendGroupRows(m.store, query, 0, form_.groups);
    } catch (const std::exception&) {
      // A query that cannot be prepared leaves the list empty.
    }
  }
  m.board.ListReset(ctl::ListaInwestycji, form_.groups);
}

void Wizard::RefillGroupList() { FillGroupList(); }

void Wizard::ListaInwestycjiClick() {
  const int i = form_.selectedGroupRow;
  if (i < 0 || static_cast<std::size_t>(i) >= form_.groups.size()) return;
  auto& row = form_.groups[static_cast<std::size_t>(i)];
  row.picture = (row.picture > 0 && !Mandatory(row)) ? 0 : 1;
  impl_->board.ListRowChanged(ctl::ListaInwestycji, i, row);
}

void Wizard::Zaznaczwszystko1Click() {
  for (std::size_t i = 0; i < form_.groups.size(); ++i) {
    form_.groups[i].picture = 1;
    impl_->board.ListRowChanged(ctl::ListaInwestycji, static_cast<int>(i), form_.groups[i]);
  }
}

void Wizard::Odznaczwszystko1Click() {
  for (std::size_t i = 0; i < form_.groups.size(); ++i) {
    auto& row = form_.groups[i];
    if (Mandatory(row)) continue;
    row.picture = 0;
    impl_->board.ListRowChanged(ctl::ListaInwestycji, static_cast<int>(i), row);
  }
}

void Wizard::SuggestBtnClick() {
  impl_->machine.ShellOpen("http://" + impl_->settings.serviceHost + "/suggest.html", "");
}

void Wizard::CommitGroupSelection() {
  auto& m = *impl_;
  // Reading and writing the group table are store work: a helper thread does
  // it while the window answers, and the download list's rows come through in order.
  std::vector<ListRow> mandatory;
  RunAnswering(*this, [&m, &mandatory](UserInterface&) {
    try {
      AppendGroupRows(m.store, "Select * From LstGrp  WHERE G6=1 order by G3", 1, mandatory);
    } catch (const std::exception&) {
    }
  });
  if (ProgramClosing()) return;
  // The mandatory groups join the chosen ones, ticked.
  form_.groups.insert(form_.groups.end(), mandatory.begin(), mandatory.end());
  m.board.ListReset(ctl::ListaInwestycji, form_.groups);
  if (form_.groups.empty()) return;
  // The choice as it stood at "next >>>": a click meanwhile changes nothing.
  RunAnswering(*this, [&m, rows = form_.groups](UserInterface& ui) {
    SqlTransaction transaction(m.store);
    for (const auto& row : rows) {
      if (ProgramClosing()) return;  // "Cancel": the run ends, the choice is not committed
      if (row.picture == 1) {
        ui.AppendDownloadRow(row.caption, row.subItems.empty() ? "" : row.subItems[0],
                             ExpandLineBreaks("waiting..."));
        ExecSql(m.store, "UPDATE LstGrp SET WL = '1' WHERE Name = ?", {row.caption});
      } else {
        ExecSql(m.store, "UPDATE LstGrp SET WL = '0', NI = '0', NZ = '0', NP = '0' WHERE Name = ?",
                {row.caption});
      }
    }
    transaction.Commit();
  });
}

}  // namespace vq
