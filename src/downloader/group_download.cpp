/*
 * Runs one group's step from the service's answers to a rebuilt local store. PobierzDaneNew
 * collects the service's index and date list in one DaneArray, looked up by instrument number,
 * adds the dates of the local header, logs the comparison, and then fetches the full archive
 * whatever the comparison found. PobierzWszystkieDaneNew holds that archive in the context's
 * buffer, clears the group folder, has AktualizujNew build the store and saves statistics from the
 * header it filled. Failures inside the step travel as exceptions whose text becomes the logged
 * outcome, and a group left without new data is added to FailedGroups.
 */
#include "downloader/group_download.h"

#include <optional>
#include <stdexcept>

#include "common/code_page.h"
#include "common/local_time.h"
#include "downloader/data_index.h"
#include "downloader/day_number.h"
#include "downloader/downloader_context.h"
#include "downloader/group_merge.h"
#include "downloader/group_store.h"
#include "downloader/index_statistics.h"
#include "downloader/service_requests.h"
#include "log/run_log.h"
#include "log/timed_section.h"
#include "net/answer_envelope.h"
#include "platform/machine.h"
#include "stores/sql_connection.h"
#include "stores/store_operations.h"

namespace vq {
namespace {

std::string D(std::uint16_t day) { return DayNumberText(day); }

IndexStatisticsTarget StatisticsTarget(const DownloaderContext& ctx, std::string_view group) {
  return {std::string(group), ctx.GroupFolder(group), ctx.decimalSeparator};
}

}  // namespace

// A request that throws and a digest that does not match both come back as the text ERR, so the
// caller compares the value. An empty string is a different result: the check passed, but nothing
// followed a first CR.
std::string PobierzDAT(DownloaderContext& ctx, std::string_view listKind, std::string_view group) {
  TimedSection section(ctx.log, "<P>PobierzDAT");
  std::string result = "ERR";
  try {
    const std::string answer =
        ToAnsi(PostFormAnswer(ctx, {{"KAT", std::string(group)}, {"FL", std::string(listKind)}, {"c", "c"}},
                              "/Mody/VQ/get_dat.php", false),
               ctx.machine.AnsiCodePage());
    ctx.log.Detail("PobierzDAT - Pobrałem : + KAT");
    const std::string_view cut = CutAtEnd(answer);
    if (LenientDigestCheck(cut, 5, ctx.log)) {
      ctx.log.Detail("PobierzDAT - CRC OK : + KAT");
      // The first line is dropped and the rest copied, so the list outlives the local answer.
      const std::size_t cr = cut.find('\r');
      result = std::string(cr == std::string_view::npos ? std::string_view{} : cut.substr(cr + 1));
    }
  } catch (const std::exception&) {
    result = "ERR";
  }
  section.Close("</P>PobierzDAT ");
  return result;
}

DateListDates ReadDateList(DownloaderContext& ctx, std::string_view text, DaneArray& table) {
  DateListDates dates;
  // Each line ends with CR and one more character, skipped unread.
  const auto takeLine = [&text](std::string& line) {
    const std::size_t cr = text.find('\r');
    if (cr == std::string_view::npos) return false;
    line.assign(text.substr(0, cr));
    // When the CR is the last character, cr + 2 is one past the size, and remove_prefix must not
    // be given more than the view holds.
    text.remove_prefix(std::min(text.size(), cr + 2));
    return true;
  };
  std::string line;
  // A missing line reads as an empty date text (1910-01-01).
  dates.listDateA = ParseDateText(takeLine(line) ? line : std::string());
  dates.listDateB = ParseDateText(takeLine(line) ? line : std::string());
  while (!text.empty() && takeLine(line)) {
    ctx.log.Detail("Index_Z_Serwera : " + line);
    const std::size_t dot = line.find('.');
    // The line "12.a;2013-04-05;b" gives number 12 and, further down, day 41369. Without a dot the
    // whole line is parsed, so "12;2013-04-05" is no number and goes to entry 0.
    const std::int32_t number = DecimalOr(std::string_view(line).substr(0, dot), 0);
    DaneEntry& e = table.FindOrAppend(number);
    const std::size_t first = line.find(';');
    std::string_view date;
    if (first != std::string::npos) {
      const std::size_t second = line.find(';', first + 1);
      date = std::string_view(line).substr(
          first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    }
    // A line without a semicolon has an empty date text and gets 3654. An impossible day throws
    // here, which ends the group's step before the archive is requested.
    e.DatListDate = static_cast<std::uint16_t>(ParseDateText(date));
  }
  return dates;
}

// The first pass looks at instruments with no local quotes, the second at parentless ones whose
// local range differs from the service's. The table is only read.
std::vector<std::int32_t> DiagnosticListing(DownloaderContext& ctx, const DaneArray& table,
                                            std::int32_t listDateA) {
  std::vector<std::int32_t> downloads;
  const auto& entries = table.Entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const DaneEntry& e = entries[i];
    if (e.LocalLast != 0) continue;
    if (e.Parent != 0) {
      bool parentKnown = false;
      // Invalidated rows carry Lp -1, so a negative parent must not be searched for: it would
      // match one of them. AllFunds spans the groups read so far, so the parent may belong to an
      // earlier group.
      if (e.Parent > 0)
        for (const FundEntry& f : ctx.AllFunds)
          if (f.Lp == e.Parent) {
            parentKnown = true;
            break;
          }
      if (parentKnown) {
        ctx.log.Detail("Jest Rodzic");
        continue;
      }
      ctx.log.Detail("Nie znalazłem rodzica...");
    }
    // Reached by rows without a parent and by rows whose parent was not found; both are new if the
    // service has quotes for them.
    if (e.ServerLast > 0) {
      downloads.push_back(e.NRID);
      ctx.log.Detail("Nowa Inwestycja, Nr petli :" + std::to_string(i) + " IloscDanych : " +
                     std::to_string(static_cast<long>(entries.size()) - 1) + " " + std::to_string(e.NRID));
    } else {
      ctx.log.Detail(std::to_string(e.NRID) + " " + D(e.ServerLast) + " " + D(e.LocalLast));
    }
  }
  const auto a = static_cast<std::uint16_t>(listDateA);
  for (const DaneEntry& e : entries) {
    if (e.Parent != 0) continue;
    // With a = 41369, LocalLast 41360, DatListDate 41368 and ServerLast 41370 the first arm holds:
    // the local data ends before both list dates and the archive goes past list date A. The second
    // arm catches a changed start of history, such as LocalFirst 40000 against ServerFirst 39990,
    // again only if the archive goes past A.
    if ((a > e.LocalLast && e.DatListDate > e.LocalLast && a < e.ServerLast) ||
        (e.LocalFirst != e.ServerFirst && a < e.ServerLast)) {
      ctx.log.Detail("Nazwa : " + std::to_string(e.NRID) + " Lokalne : " + D(e.LocalLast) +
                     " Data na serwerze : " + D(e.DatListDate) + " Data arch na : " + D(e.ServerLast) +
                     " Od dnia na serw : " + D(e.ServerFirst) + " Od dnia lokal : " + D(e.LocalFirst) +
                     " Jednostki Od : " + D(a));
      downloads.push_back(e.NRID);
      ctx.log.Detail("Do Listy pobran : " + std::to_string(e.NRID));
    }
  }
  ctx.log.Detail("Get.Count : " + std::to_string(downloads.size()));
  for (std::size_t i = 0; i < downloads.size(); ++i)
    ctx.log.Detail("Get.Count[" + std::to_string(i) + "]=" + std::to_string(downloads[i]));
  return downloads;
}

bool PobierzWszystkieDaneNew(DownloaderContext& ctx, std::string_view fileKind, std::string_view group,
                             bool newFormat) {
  ctx.log.Section("<P>Pobierz Wszystkie Dane NEW : " + std::string(fileKind));
  bool result = false;
  Machine& m = ctx.machine;
  try {
    std::string& buffer = ctx.archiveBuffer;
    const std::string leftover = ctx.settings.DataFolder + std::string(fileKind);
    if (m.FileExists(leftover)) m.RemoveFile(leftover);
    const FormFields fields = {
        {"a", "1"}, {"FILE", std::string(fileKind)}, {"DIR", std::string(group)}, {"c", "c"}};
    ctx.NotifyStatus(group, "Downloading");
    // The download comes before any change to the group folder, so a failed request leaves the
    // existing local store in place.
    if (!DownloadToMemory(ctx, fields, "/Mody/VQ/get_zip_dane_pro.php", buffer)) {
      ctx.NotifyFinished(group, false);
      throw std::runtime_error("Nie pobrałem danych");
    }
    const std::string dataFolder = ctx.settings.DataFolder + "Data\\";
    if (!m.FolderExists(dataFolder)) m.CreateFolder(dataFolder);
    const std::string groupFolder = ctx.GroupFolder(group);
    // Deleting and making again the empty folder made for this group changes nothing.
    const bool madeAndEmpty = groupFolder == ctx.madeGroupFolder && m.ListFolder(groupFolder).empty();
    // From here the old store is gone. If the build below fails, the group has no earlier data to
    // fall back on until a later pass succeeds.
    if (newFormat && !madeAndEmpty) {
      m.DeleteTree(groupFolder);
      m.CreateFolder(groupFolder);
    }
    ctx.NotifyStatus(group, "Decompressing...");
    // AktualizujNew fills this header and ZapiszIndexNew reads it afterwards, so the two calls
    // cannot change places. It is allocated on the heap to keep the slot array off the thread's
    // stack.
    auto header = std::make_unique<GroupHeader>();
    if (!AktualizujNew(ctx, *header, group, buffer)) {
      ctx.NotifyFinished(group, false);
      throw std::runtime_error("Nie rozpakowałem danych");
    }
    for (const FolderEntry& f : m.ListFolder(groupFolder))
      if (!f.IsFolder()) m.SetAttributes(groupFolder + f.name, kAttrArchive);
    ZapiszIndexNew(ctx.store, *header, StatisticsTarget(ctx, group), ctx.log);
    result = true;
    ctx.NotifyFinished(group, true);
    // Group "abc" with kind "full" gives the key "abcfull". Deleting that key before the insert
    // keeps one row per pair, holding the latest successful download.
    const std::string plik = std::string(group) + std::string(fileKind);
    // One clock reading serves both columns, so date and time cannot fall on different sides of
    // midnight.
    const LocalTime now = NowLocal();
    // The pair stands or falls together: a kill between them never loses the row.
    std::optional<SqlTransaction> pair;
    try {
      pair.emplace(ctx.store);
    } catch (const SqlError&) {
      // Without a transaction each statement still runs on its own.
    }
    ExecSql(ctx.store, "DELETE FROM Pobrane WHERE Plik = ?", {plik});
    ExecSql(ctx.store, "INSERT INTO Pobrane (Plik, Data, Godz) VALUES (?, ?, ?)",
            {plik, IsoDateText(now), FormatLongTime(m.UserRegionalFormats().longTimeFormat, now)});
    try {
      if (pair) pair->Commit();
    } catch (const SqlError&) {
      // Rolled back as a whole: the row stays as it was.
    }
  } catch (const std::exception& e) {
    result = false;
    ctx.log.Failure(4425, std::string(group) + " bo " + e.what());
    ctx.RecheckInterval = kRecheckIntervalMs;
  }
  ctx.log.Section("</P>Pobierz Wszystkie Dane NEW : " + std::string(fileKind));
  return result;
}

// Exceptions steer this method as well as report errors: each throw inside the outer try skips the
// remaining steps, and its text becomes the outcome. The flag fetched, not the text, decides
// whether the group counts as failed.
bool PobierzDaneNew(DownloaderContext& ctx, std::string_view g3, std::string_view group, bool newZip) {
  TimedSection section(ctx.log,
                       "<P>Pobierz Dane New: " + std::string(group) + " NewZIP : " + (newZip ? "-1" : "0"));
  std::string outcome;
  bool fetched = false;
  try {
    DaneArray table;
    if (!GetZIPIdx(ctx, group, table)) throw std::runtime_error("Odp ZIP - CRC Error");
    const std::string dat = PobierzDAT(ctx, "0", group);
    if (dat == "ERR") {
      ctx.log.Detail("CRC Error - Pobieranie DAT");
      throw std::runtime_error("CRC Error - Pobieranie DAT");
    }
    const DateListDates dates = ReadDateList(ctx, dat, table);
    std::unique_ptr<GroupHeader> header;
    try {
      header = std::make_unique<GroupHeader>(
          ReadGroupHeader(ctx.machine.HostPath(ctx.GroupFolder(group) + "data.db")));
    } catch (const std::exception& e) {
      // An unreadable local header does not end the step: header stays null, which selects the
      // branch that downloads without comparing.
      ctx.log.Failure(3692, std::string(group) + " " + e.what());
    }
    if (!header) {
      ctx.log.Detail("Pobieram wszystkie dane do : " + std::string(g3));
      if (PobierzWszystkieDaneNew(ctx, "full", group, true)) {
        // Must be set before the throw below, which leaves the try block although the download
        // succeeded; otherwise the group would be listed in FailedGroups.
        fetched = true;
        ctx.machine.Beep();
        throw std::runtime_error("Pobrałem Wszystkie");
      }
      throw std::runtime_error("Nie pobrałem wszystkich danych");
    }
    // Saves the statistics of the present local store first, so they are up to date even if the
    // download that follows fails.
    ZapiszIndexNew(ctx.store, *header, StatisticsTarget(ctx, group), ctx.log);
    // Used slots are taken to be contiguous: the first NRID of 0 or less ends the loop, and a
    // completely filled header ends it at kHeaderSlots.
    for (int k = 0; k < kHeaderSlots && (*header)[k].NRID > 0; ++k) {
      const IndexSlot& s = (*header)[k];
      ctx.log.Detail(std::to_string(s.NRID));
      // An instrument found only in the local store is appended here, so the listing covers both
      // sides.
      DaneEntry& e = table.FindOrAppend(s.NRID);
      e.LocalFirst = s.FirstDate;
      e.LocalLast = s.LastDate;
    }
    DiagnosticListing(ctx, table, dates.listDateA);
    // Does not depend on the listing's result: the full archive is requested even when nothing was
    // found to differ.
    fetched = PobierzWszystkieDaneNew(ctx, "full", group, true);
    outcome = fetched ? "pobrałem Full" : "Nie pobrałem danych Full";
  } catch (const std::exception& e) {
    outcome = e.what();
  }
  if (!fetched) ctx.FailedGroups.emplace_back(group);
  ctx.log.Failure(4889, outcome);
  ctx.RecheckInterval = 3600000;
  section.Close("</P>Pobierz Dane New : ",
                " " + std::string(group) + " NewZIP : " + (newZip ? "True" : "False"));
  return true;
}

}  // namespace vq
