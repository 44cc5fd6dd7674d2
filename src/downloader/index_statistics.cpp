#include "downloader/index_statistics.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "downloader/day_number.h"
#include "log/run_log.h"
#include "stores/store_operations.h"

namespace vq {
namespace {

std::int64_t RoundAway(std::int64_t value, std::int64_t unit) {
  const std::int64_t half = unit / 2;
  return value >= 0 ? (value + half) / unit : -((-value + half) / unit);
}

int DigitCount(std::uint64_t v) {
  int n = 1;
  while (v >= 10) {
    v /= 10;
    ++n;
  }
  return n;
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// The group's G7 in LstGrp as a non-zero whole number asks for four decimals.
int ValueDecimals(SqlConnection& store, std::string_view group) {
  try {
    SqlStatement q = SqlStatement::Kept(store, "SELECT G7 FROM LstGrp WHERE Name = ?");
    q.BindText(1, group);
    if (q.Step()) {
      const std::string g7 = q.ColumnText(0);
      if (DecimalOr(g7, 0) != 0) return 4;
    }
  } catch (const std::exception&) {
  }
  return 2;
}

// The parent condition without an index on G7 reads the whole table for
// every instrument. Only rows with a G7 text can meet it (an empty text never
// equals the integer Lp), so those rows are listed once per group with G7
// under numeric affinity, the form the comparison with Lp gives it, and
// indexed on that key. The key only narrows the rows: the same condition is
// still tested on each.
constexpr const char* kChildrenOfAll =
    "UPDATE Indeks SET R9 = ?1, R10 = ?2, R7 = ?3, R8 = ?4 "
    "WHERE G7 = (SELECT Lp FROM Indeks WHERE Lp = ?5 LIMIT 1)";
constexpr const char* kChildrenAmongListed =
    "UPDATE Indeks SET R9 = ?1, R10 = ?2, R7 = ?3, R8 = ?4 "
    "WHERE rowid IN (SELECT r FROM temp.vq_child_keys WHERE k = (SELECT Lp FROM Indeks WHERE Lp = ?5 LIMIT "
    "1)) "
    "AND G7 = (SELECT Lp FROM Indeks WHERE Lp = ?5 LIMIT 1)";

// Statistics change only R7 to R10, so the list stays right for the whole group.
bool ListChildRows(SqlConnection& store) {
  return ExecSql(store, "CREATE TEMP TABLE IF NOT EXISTS vq_child_keys (r INTEGER PRIMARY KEY, k NUMERIC)") &&
         ExecSql(store, "CREATE INDEX IF NOT EXISTS temp.vq_child_keys_k ON vq_child_keys (k)") &&
         ExecSql(store, "DELETE FROM temp.vq_child_keys") &&
         ExecSql(store, "INSERT INTO temp.vq_child_keys SELECT rowid, G7 FROM main.Indeks WHERE G7 <> ''");
}

}  // namespace

std::string StatisticText(std::int64_t fixedPoint, int decimals, std::string_view decimalSeparator) {
  std::int64_t unit = 1;
  for (int i = decimals; i < 4; ++i) unit *= 10;
  std::int64_t scaled = RoundAway(fixedPoint, unit);  // now with `decimals` places
  const bool negative = scaled < 0;
  std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(scaled) : static_cast<std::uint64_t>(scaled);
  // Ten significant digits: further digits of the fraction read as zeros.
  const int digits = DigitCount(magnitude);
  if (digits > 10) {
    std::uint64_t cut = 1;
    for (int i = 0; i < digits - 10 && i < decimals; ++i) cut *= 10;
    magnitude = (magnitude + cut / 2) / cut * cut;
  }
  std::uint64_t pow = 1;
  for (int i = 0; i < decimals; ++i) pow *= 10;
  std::string text = negative && magnitude != 0 ? "-" : "";
  text += std::to_string(magnitude / pow);
  if (decimals > 0) {
    std::string frac = std::to_string(magnitude % pow);
    text += decimalSeparator;
    text += std::string(static_cast<std::size_t>(decimals) - frac.size(), '0') + frac;
  }
  std::string out;
  for (char c : text)
    if (c != ' ') out += c;
  return out;
}

void ZapiszIndexNew(SqlConnection& store, const GroupHeader& header, const IndexStatisticsTarget& target,
                    RunLog& log) {
  log.Section("<P>ZapiszIndexNew");
  try {
    const int valueDecimals = ValueDecimals(store, target.groupName);
    std::optional<SqlTransaction> transaction;
    try {
      transaction.emplace(store);
    } catch (const SqlError&) {
      // Without a transaction the updates still run one by one.
    }
    const std::string groupPattern = LikeLiteral(target.groupName);
    std::optional<SqlStatement> own, children;
    try {
      own.emplace(SqlStatement::Kept(
          store,
          "UPDATE Indeks SET R9 = ?1, R10 = ?2, R7 = ?3, R8 = ?4 WHERE Lp = ?5 AND GRP LIKE ?6 ESCAPE '\\'"));
      // An empty header updates nothing: no list is made for it.
      const bool listed = header[0].NRID > 0 && ListChildRows(store);
      children.emplace(SqlStatement::Kept(store, listed ? kChildrenAmongListed : kChildrenOfAll));
    } catch (const SqlError&) {
      // Every update fails alike; they are ignored as a whole.
    }
    for (int k = 0; k < kHeaderSlots && header[k].NRID > 0; ++k) {
      try {
        const IndexSlot& s = header[k];
        const std::string r9 = DayNumberText(s.FirstDate);
        const std::string r10 = DayNumberText(s.LastDate);
        const std::string r7 = StatisticText(s.LastValue, valueDecimals, target.decimalSeparator);
        const std::string r8 = StatisticText(s.ChangePct, 2, target.decimalSeparator);
        const std::string lp = std::to_string(s.NRID);
        if (own && children) {
          for (SqlStatement* st : {&*own, &*children}) {
            st->BindText(1, r9).BindText(2, r10).BindText(3, r7).BindText(4, r8).BindInt(5, s.NRID);
            if (st == &*own) st->BindText(6, groupPattern);
            ExecPrepared(*st);
          }
        }
        const std::string values =
            "R9=" + Quoted(r9) + ", R10=" + Quoted(r10) + ", R7=" + Quoted(r7) + ", R8=" + Quoted(r8);
        log.Detail("UPDATE Indeks SET " + values + " WHERE GRP LIKE " + Quoted(target.groupName) +
                   " AND Lp LIKE " + Quoted(lp));
        log.Detail("UPDATE Indeks SET " + values + " WHERE G7 = (SELECT Lp FROM Indeks WHERE Lp LIKE " +
                   Quoted(lp) + ")");
      } catch (const std::exception& e) {
        log.Failure(3754, e.what());
      }
    }
    if (transaction) {
      try {
        transaction->Commit();
      } catch (const SqlError& e) {
        log.Failure(3765, target.groupFolderText + ": " + e.what());
      }
    }
    log.Detail("Zapisałem index dla " + target.groupFolderText);
  } catch (const std::exception& e) {
    log.Failure(3765, target.groupFolderText + ": " + e.what());
  }
  log.Section("</P>ZapiszIndexNew");
}

}  // namespace vq
