/*
 * Downloads the list of groups, checks its digest and merges it into the LstGrp table.
 * FetchGroupCatalogue empties the table, asks the service until an answer passes the check or the
 * attempts run out, and then calls ApplyCatalogueAnswer. That function records the update time,
 * strips the leading lines, splits the rest into rows and passes each complete row to MergeRow
 * inside one transaction. The position of a field in a row is its position in kColumns, so the two
 * orders must agree.
 */
#include "service/catalogue.h"

#include <array>

#include "common/path_names.h"
#include "common/user_interface.h"
#include "net/answer_envelope.h"
#include "net/service_session.h"
#include "platform/machine.h"
#include "stores/sql_connection.h"
#include "stores/step_transaction.h"
#include "stores/store_operations.h"
#include "system/registry_entries.h"

namespace vq {

namespace {

constexpr std::size_t kCatalogueFields = 15;
// MergeRow also uses fixed positions: 1 is Name, 2 to 5 are the two date and time pairs, and 12 is
// G6. Moving a column here means changing those indexes too.
constexpr std::array<const char*, kCatalogueFields> kColumns = {
    "Lp", "Name", "ChngDT", "ChngTI", "DateZP", "TimeZP", "Count", "G1",
    "G2", "G3",   "G4",     "G5",     "G6",     "G7",     "AnFund"};

// Removes everything up to and including the first CR.
std::string_view DropLine(std::string_view text) {
  const auto cr = text.find('\r');
  return cr == std::string_view::npos ? std::string_view{} : text.substr(cr + 1);
}

// The row must hold at least kCatalogueFields fields; the caller checks this. Stored dates are
// compared before the final update overwrites them, because afterwards a change could no longer be
// seen.
void MergeRow(const ServiceContext& ctx, SqlConnection& store, const AnswerRow& r) {
  const std::string& name = r[1];
  ctx.ui.AddLogLine("Przerabiam : " + name);
  SqlStatement find(store, "SELECT Name, ChngDT, ChngTI, DateZP, TimeZP FROM LstGrp WHERE Name = ?");
  find.BindText(1, name);
  if (!find.Step()) {
    ctx.ui.AddLogLine("Nowa Inwestycja : " + name);
    ExecSql(store, "INSERT INTO LstGrp (Name, NI, NP, NZ, OnSRV) VALUES (?, 1, 1, 1, 1)", {name});
  } else {
    ctx.ui.AddLogLine("Znalazlem w bazie : " + find.ColumnText(0));
    const bool dataChanged = find.ColumnText(1) != r[2] || find.ColumnText(2) != r[3];
    const bool zipChanged = find.ColumnText(3) != r[4] || find.ColumnText(4) != r[5];
    // The comparisons are already plain booleans, so the found row can be given up before the
    // updates write to the same table.
    find.Reset();
    if (dataChanged) {
      ctx.ui.AddLogLine("Rózne daty PRN " + name);
      ExecSql(store, "UPDATE LstGrp SET NP = 1, OnSRV = 1 WHERE Name = ?", {name});
    }
    if (zipChanged) {
      ctx.ui.AddLogLine("Rózne daty ZIP " + name);
      ExecSql(store, "UPDATE LstGrp SET NZ = 1, OnSRV = 1 WHERE Name = ?", {name});
    }
  }
  ctx.ui.AddLogLine("Po petli");
  std::string sql = "UPDATE LstGrp SET ";
  // Every column ends in a comma, which the fixed OnSRV assignment closes. The 15 columns take
  // parameters 1 to 15, and the name in the WHERE clause is number 16.
  for (std::size_t i = 0; i < kCatalogueFields; ++i) sql += std::string(kColumns[i]) + " = ?, ";
  sql += "OnSRV = 1";
  if (r[12] == "1") sql += ", WL = 1, NI = 1, NP = 1, NZ = 1";
  sql += " WHERE Name = ?";
  SqlStatement update(store, sql);
  for (std::size_t i = 0; i < kCatalogueFields; ++i) update.BindText(static_cast<int>(i) + 1, r[i]);
  update.BindText(static_cast<int>(kCatalogueFields) + 1, name);
  ExecPrepared(update);
}

}  // namespace

void ApplyCatalogueAnswer(const ServiceContext& ctx, SqlConnection& store, std::string_view answerText,
                          const std::function<LocalTime()>& clock) {
  const LocalTime now = clock();
  WriteMachineSetting(ctx.machine, "LastUpdate_Data", IsoDateText(now));
  WriteMachineSetting(ctx.machine, "LastUpdate_Time",
                      FormatLongTime(ctx.machine.UserRegionalFormats().longTimeFormat, now));
  ctx.ui.AddLogLine("MD5 - OK (PobierzLstInw) ");

  const std::string_view rest = DropLine(DropLine(answerText));
  // Taking a prefix of an empty rest is allowed and simply compares unequal. A message ends the
  // work after the update time is written but before any row is touched.
  if (rest.substr(0, 3) == "MSG") return;

  const SplitRows split = SplitAnswerRows(rest);
  if (split.completeRow) {
    ctx.ui.AddLogLine("Przepisalem STR do tablicy");
    // A failure half-way keeps the rows merged before it (the destructor commits them).
    StepTransaction transaction(store, &ctx.ui);
    // MergeRow sets the mark back to 1 for each row it handles, so groups absent from the answer
    // are left with 0.
    ExecSql(store, "Update LstGrp SET OnSrv=0");
    for (const auto& row : split.rows) {
      if (!transaction.Breathe()) return;  // "Cancel": the merge ends here, the rows so far kept
      if (row.size() < kCatalogueFields) {
        if (!row.empty()) ctx.ui.AddLogLine("Pomijam niepełny wiersz listy inwestycji : " + row[0]);
        continue;
      }
      MergeRow(ctx, store, row);
    }
    transaction.Commit();
  }
  ctx.ui.RefillGroupList();
}

bool FetchGroupCatalogue(const ServiceContext& ctx, SqlConnection& store, const std::string& dataFolder,
                         const std::function<LocalTime()>& clock) {
  ctx.ui.AddLogLine("PobierzLstInw");
  // Declared outside the try block so the handler can return it: an error during the merge still
  // reports that a valid answer arrived, an earlier error does not.
  bool answerValid = false;
  try {
    ExecSql(store, "DELETE From LstGrp");
    {
      SqlTransaction transaction(store);
      std::vector<std::string> names;
      SqlStatement list(store, "SELECT Name FROM LstGrp ORDER BY Name");
      while (list.Step()) names.push_back(list.ColumnText(0));
      for (const auto& name : names) {
        const auto folder = GroupFolderPath(dataFolder, name);
        if (!folder || !ctx.machine.FolderExists(*folder)) {
          ctx.ui.AddLogLine("Brak katalogu, wymuszam sprawdzenie : Data\\" + name);
        }
        ExecSql(store, "UPDATE LstGrp SET NP = 1, NZ = 1 WHERE Name = ?", {name});
      }
      transaction.Commit();
    }
    ctx.ui.AddLogLine("sprawdzona baza");

    std::string answerText;
    for (int attempt = 0; attempt < kRequestAttempts && !ProgramClosing(); ++attempt) {
      const std::string answer =
          NET_PobierzForm(ctx.session, "/Mody/VQ/LstInwUTF.php", {{"c", "c"}}, false, &ctx.ui);
      // Copied because the answer itself is local to this pass, while the text is needed after the
      // loop.
      answerText = std::string(CutAtEnd(answer));
      if (CheckAnswerDigest(answerText)) {  // the answer is UTF-8 already
        answerValid = true;
        break;
      }
    }
    if (!answerValid) return false;

    ApplyCatalogueAnswer(ctx, store, answerText, clock);
    return true;
  } catch (const std::exception& e) {
    ctx.ui.AddLogLine(std::string("Błąd podczas pobierania listy inwestycji : ") + e.what());
    return answerValid;
  }
}

}  // namespace vq
