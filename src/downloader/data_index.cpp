/*
 * Brings one group's index from the service into the Indeks table, the in-memory fund list and the
 * comparison table. The downloaded text is checked, its rows are stored, and the fund list is then
 * reloaded from the store, so storing has to come first. Summary lines gathered while storing
 * become the comparison entries in the last step. Exceptions from the request and the store are
 * logged on the way, whereas an impossible date in a summary line reaches the caller.
 */
#include "downloader/data_index.h"

#include "common/text.h"
#include "downloader/day_number.h"
#include "downloader/downloader_context.h"
#include "downloader/index_rows.h"
#include "downloader/service_requests.h"
#include "log/run_log.h"
#include "log/timed_section.h"
#include "net/answer_envelope.h"
#include "stores/sql_connection.h"
#include "stores/store_operations.h"

namespace vq {

bool ApplyIndexAnswer(DownloaderContext& ctx, std::string_view group, std::string_view answer,
                      std::vector<std::string>& summary) {
  RunLog& log = ctx.log;
  const std::string_view cut = CutAtEnd(answer);
  log.Detail("PobierzIdxFull - Odebrano\r*****************\r" + std::string(cut));
  // A failed check ends the work here, before Indeks or AllFunds is touched.
  if (!LenientDigestCheck(cut, 7, log)) return false;
  log.Detail("PobierzIdxFull - MD5 OK");
  try {
    const SplitRows split = SplitAnswerRows(cut);
    if (split.completeRow) {
      ReplaceGroupIndexRows(ctx.store, group, split.rows, summary, log);
      Wczytja_Caly_Indeks_GRP(ctx, group);
      log.Detail("PobierzIdxFull - Dopisałem do bazy");
    } else {
      // An answer that passed the check but holds no complete row leaves the group without rows in
      // Indeks.
      ExecSql(ctx.store, "DELETE FROM Indeks WHERE GRP = ?", {std::string(group)});
    }
  } catch (const std::exception& e) {
    log.Failure(2456, e.what());
  }
  // True means that the answer was acceptable, even when storing or reloading it failed and was
  // logged.
  return true;
}

bool PobierzIdxFull(DownloaderContext& ctx, std::string_view group, std::vector<std::string>& summary) {
  RunLog& log = ctx.log;
  TimedSection section(log, "<P>PobierzIdxFull");
  bool result = false;
  try {
    const std::string answer =
        PostFormAnswer(ctx, {{"GRP", std::string(group)}, {"c", "c"}}, "/Mody/VQ/LstIdxZIP.php", true);
    result = ApplyIndexAnswer(ctx, group, answer, summary);
  } catch (const std::exception& e) {
    log.Failure(2456, e.what());
  }
  section.Close("</P>PobierzIdxFull ");
  return result;
}

void Wczytja_Caly_Indeks_GRP(DownloaderContext& ctx, std::string_view group) {
  RunLog& log = ctx.log;
  TimedSection section(log, "<P>Wczytja_Caly_Indeks_GRP");
  try {
    // AllFunds entries are tied to their group by its position in GroupNames; -1 when the name is
    // not there.
    int number = -1;
    for (std::size_t i = 0; i < ctx.GroupNames.size(); ++i)
      if (ctx.GroupNames[i] == group) {
        number = static_cast<int>(i);
        break;
      }
    for (FundEntry& f : ctx.AllFunds)
      if (f.groupNumber == number) {
        // Old entries are blanked in place, not erased, so the positions of the other entries in
        // AllFunds do not shift; the fresh rows go to the end.
        f.Lp = -1;
        f.PLK.clear();
        f.groupNumber = -1;
      }
    SqlStatement rows = SqlStatement::Kept(
        ctx.store, "SELECT Lp, PLK, GRP, G2, G3, G7, R1, R9, R10 FROM Indeks WHERE GRP LIKE ? ESCAPE '\\'");
    rows.BindText(1, LikeLiteral(group));
    SqlStatement parent = SqlStatement::Kept(ctx.store, "SELECT R9, R10 FROM Indeks WHERE Lp = ? LIMIT 1");
    while (rows.Step()) {
      FundEntry f;
      f.Lp = DecimalOr(rows.ColumnText(0), 0);
      f.PLK = rows.ColumnText(1);
      f.GRP = rows.ColumnText(2);
      f.G2 = rows.ColumnText(3);
      f.G3 = rows.ColumnText(4);
      const std::string g7 = rows.ColumnText(5);
      // G7 becomes 0 for an empty text as well as for one that is no number, so the text itself
      // decides below whether a parent is looked up.
      f.G7 = DecimalOr(g7, 0);
      f.R1 = rows.ColumnText(6);
      f.R9 = rows.ColumnText(7);
      f.R10 = rows.ColumnText(8);
      f.groupNumber = number;
      if (!g7.empty()) {
        // A child shows its parent's quote range when the parent has one.
        parent.BindText(1, g7);
        if (parent.Step()) {
          std::string r9 = parent.ColumnText(0), r10 = parent.ColumnText(1);
          // Both ends must be present, otherwise the child keeps its own range; the two ranges are
          // not mixed.
          if (!r9.empty() && !r10.empty()) {
            f.R9 = std::move(r9);
            f.R10 = std::move(r10);
          }
        }
        // The same statement serves the next child, so it is reset after each lookup.
        parent.Reset();
      }
      ctx.AllFunds.push_back(std::move(f));
    }
  } catch (const std::exception& e) {
    log.Failure(2349, e.what());
  }
  section.Close("</P>Wczytja_Caly_Indeks GRP");
}

void AddIndexSummary(const std::vector<std::string>& summary, DaneArray& table) {
  for (const std::string& line : summary) {
    const std::vector<std::string> f = SplitText(line, ';');
    // A field missing from a short line reads as empty text, which becomes 0 as a number and
    // kDayNumber1910 as a date.
    const auto field = [&](std::size_t i) { return i < f.size() ? f[i] : std::string(); };
    // A repeated number finds its existing entry, so the later line wins; the date-list and local
    // days of that entry are left as they are.
    DaneEntry& e = table.FindOrAppend(DecimalOr(field(0), 0));
    e.ServerLast = static_cast<std::uint16_t>(ParseDateText(field(1)));
    e.ZIP = field(2);
    e.ServerFirst = static_cast<std::uint16_t>(ParseDateText(field(3)));
    e.Parent = DecimalOr(field(4), 0);
  }
}

bool GetZIPIdx(DownloaderContext& ctx, std::string_view group, DaneArray& table) {
  TimedSection section(ctx.log, "<P>GetZIPIdx");
  std::vector<std::string> summary;
  const bool ok = PobierzIdxFull(ctx, group, summary);
  // The table is filled only from an accepted answer and stays unchanged when the result is false.
  if (ok) AddIndexSummary(summary, table);
  section.Close("</P>GetZIPIdx ");
  return ok;
}

}  // namespace vq
