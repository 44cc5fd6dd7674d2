/*
 * Swaps the stored index rows of one group for those in a freshly received answer. One column list
 * drives both the INSERT text and the binding order, so a field's position in the answer decides
 * its column. While inserting, the code also collects a short summary line per accepted row for
 * the caller.
 */
#include "downloader/index_rows.h"

#include "log/run_log.h"
#include "stores/sql_connection.h"
#include "stores/store_operations.h"

namespace vq {

// The order is a contract: field i is bound to column i. The parts add up to 8 + 7 + 5 + 10 = 30,
// which must stay equal to kIndeksFields.
const std::vector<std::string>& IndeksColumns() {
  static const std::vector<std::string> columns = [] {
    std::vector<std::string> c = {"Lp", "GRP", "PLK", "FN", "TCK", "ZIP", "OD", "DO"};
    for (int i = 1; i <= 7; ++i) c.push_back("G" + std::to_string(i));
    for (const char* name : {"LA", "WK", "DWK", "CZ", "DCZ"}) c.push_back(name);
    for (int i = 1; i <= 10; ++i) c.push_back("R" + std::to_string(i));
    return c;
  }();
  return columns;
}

namespace {

std::string InsertStatement() {
  std::string names, marks;
  for (const auto& c : IndeksColumns()) {
    names += (names.empty() ? "" : ", ") + c;
    marks += marks.empty() ? "?" : ", ?";
  }
  return "INSERT INTO Indeks (" + names + ") VALUES (" + marks + ")";
}

// Field positions of the row as received.
constexpr int kPLK = 2, kZIP = 5, kOD = 6, kDO = 7, kG7 = 14;

}  // namespace

std::string IndexSummaryLine(const AnswerRow& row) {
  std::string line;
  for (int i : {kPLK, kDO, kZIP, kOD, kG7}) {
    // A missing field still gets its semicolon, so later values keep their place.
    if (static_cast<std::size_t>(i) < row.size()) line += row[static_cast<std::size_t>(i)];
    line += ';';
  }
  return line;
}

int ReplaceGroupIndexRows(SqlConnection& store, std::string_view group, const std::vector<AnswerRow>& rows,
                          std::vector<std::string>& summary, RunLog& log) {
  SqlTransaction transaction(store);
  ExecSql(store, "DELETE FROM Indeks WHERE GRP = ?", {std::string(group)});
  int inserted = 0;
  // An answer without data rows still commits the delete, leaving the group empty and returning 0.
  // The check also keeps size() - 1 below from wrapping.
  if (rows.size() > 1) {
    log.Detail("PobierzIdxFull - Przepisałem do tablicy");
    SqlStatement insert = SqlStatement::Kept(store, InsertStatement());
    summary.reserve(summary.size() + rows.size() - 1);
    for (std::size_t r = 1; r < rows.size(); ++r) {
      const AnswerRow& row = rows[r];
      if (row.size() < kIndeksFields) {
        log.Detail("PobierzIdxFull - Pominąłem wiersz " + std::to_string(r) + " : pól " +
                   std::to_string(row.size()) + " zamiast " + std::to_string(kIndeksFields));
        continue;
      }
      summary.push_back(IndexSummaryLine(row));
      // SQL parameters count from 1, row fields from 0.
      for (int i = 0; i < kIndeksFields; ++i) insert.BindText(i + 1, row[static_cast<std::size_t>(i)]);
      if (ExecPrepared(insert)) ++inserted;
    }
  }
  transaction.Commit();
  return inserted;
}

}  // namespace vq
