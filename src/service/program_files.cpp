/*
 * Keeps the program's files in step with a list published by the service. FetchFileList downloads
 * and checks the list, and StoreFileList copies it into the FileVer table. SyncProgramFiles later
 * walks that table, compares each managed file with its digest and, where it is missing or
 * different, unpacks a kept archive, plans a download or performs it. UnsettledProgramFiles reads
 * the same table and names the files that still do not match. The list must therefore be stored
 * before either of them can say anything useful.
 */
#include "service/program_files.h"

#include "archive/archive.h"
#include "common/case_fold.h"
#include "common/code_page.h"
#include "common/path_names.h"
#include "common/user_interface.h"
#include "crypto/digest.h"
#include "net/answer_envelope.h"
#include "net/service_session.h"
#include "platform/machine.h"
#include "platform/path_inside.h"
#include "service/registration.h"
#include "stores/sql_connection.h"
#include "stores/step_transaction.h"
#include "stores/store_operations.h"
#include "system/install_folder.h"

namespace vq {

namespace {

// A file the machine cannot read gives an empty digest in place of an exception, so one such file
// does not end a walk over many. Other exceptions still pass through.
std::string FileDigest(const ServiceContext& ctx, const std::string& winPath) {
  try {
    return FileMD5Hex(ctx.machine.HostPath(winPath));
  } catch (const MachineError&) {
    return {};
  }
}

// The returned function holds a reference to the interface and must not outlive it.
ArchiveLog LogTo(UserInterface& ui) {
  return [&ui](std::string_view line) { ui.AddLogLine(line); };
}

// Unpacks the working copy into the target folder and removes it whatever happens.
bool ExtractWorkingCopy(const ServiceContext& ctx, const std::string& workingCopy,
                        const std::string& target) {
  const ExtractResult result = ExtractArchiveFile(ctx.machine, workingCopy, target, LogTo(ctx.ui));
  ctx.machine.RemoveFile(workingCopy);
  return result.Ok();
}

// The fields are the file's name, the digest the file should have, the archive that brings it, and
// the digest of that archive. The last one also names the archive's copy in the download folder.
// An md of "0" marks a file that is not managed, and a wersja of "1" an archive that starts a
// program.
struct FileVerRow {
  std::string nazwa, md, zip, wersja;
};

// Starts the installer or updater an archive brought, but only once the
// row's own file from that archive matches its published digest.
bool StartArchiveProgram(const ServiceContext& ctx, const ProgramFolders& folders, const FileVerRow& row,
                         const std::string& fileDigest, const char* program) {
  if (!SameDigest(fileDigest, row.md)) {
    ctx.ui.AddLogLine(std::string("Nie uruchamiam ") + program + ": plik " + row.nazwa +
                      " nie zgadza się z MD5 z listy plików");
    return false;
  }
  ctx.machine.ShellOpen(folders.dataFolder + program, "\"" + folders.dataFolder + "\"");
  return true;
}

// Names from the file list become paths only in their shapes: a file name
// below its folder, a plain archive name, digests (or the "1" of an archive
// that starts a program).
bool RowNamesHold(const FileVerRow& row) {
  return IsPlainRelativeName(row.nazwa) && IsPlainName(row.zip) && IsDigestText(row.md) &&
         (row.wersja == "1" || IsDigestText(row.wersja));
}

void LogRefusedRow(UserInterface& ui, const FileVerRow& row) {
  ui.AddLogLine("Pomijam wiersz listy plików o niedozwolonej nazwie : " + row.nazwa + ";" + row.md + ";" +
                row.zip + ";" + row.wersja + ";");
}

void LogEscapingPath(UserInterface& ui, const FileVerRow& row) {
  ui.AddLogLine("Pomijam plik, którego ścieżka prowadzi poza jego katalog : " + row.nazwa);
}

void LogDigestMismatch(UserInterface& ui, const FileVerRow& row) {
  ui.AddLogLine("Plik " + row.nazwa + " nie zgadza się z MD5 z listy plików po rozpakowaniu");
}

// All rows are read into memory first, so no query on FileVer stays open while the callers hash,
// download and write to the store.
std::vector<FileVerRow> ReadFileVer(SqlConnection& store) {
  std::vector<FileVerRow> rows;
  SqlStatement list(store, "SELECT Nazwa, MD, ZIP, Wersja FROM FileVer");
  while (list.Step())
    rows.push_back({list.ColumnText(0), list.ColumnText(1), list.ColumnText(2), list.ColumnText(3)});
  return rows;
}

}  // namespace

void StoreFileList(const ServiceContext& ctx, SqlConnection& store, std::string_view answerText,
                   const std::function<LocalTime()>& clock) {
  // The digest covers the ANSI bytes, so the text is turned into UTF-8 only here, after the check.
  const std::string rest = FromAnsi(SkipDigestLine(answerText), ctx.CodePage());
  if (rest.rfind("MSG", 0) == 0) return;
  const SplitRows split = SplitAnswerRows(rest);
  if (!split.completeRow) return;
  const RegionalFormats formats = ctx.machine.UserRegionalFormats();
  StepTransaction transaction(store, &ctx.ui);
  for (const auto& r : split.rows) {
    // Leaving the loop still reaches Commit, so the rows stored before the program began to close
    // are kept.
    if (!transaction.Breathe()) break;
    if (r.size() < 4) {
      if (!r.empty()) ctx.ui.AddLogLine("Pomijam niepełny wiersz listy plików : " + r[0]);
      continue;
    }
    const LocalTime now = clock();
    const std::string date = IsoDateText(now), time = FormatLongTime(formats.longTimeFormat, now);
    ctx.ui.AddLogLine("Delete from FileVer where Nazwa=\"" + r[0] + "\"");
    // Deleting first makes the new row replace the old one, and a name listed twice ends with its
    // last row. Files the answer does not mention keep their rows.
    ExecSql(store, "DELETE FROM FileVer WHERE Nazwa = ?", {r[0]});
    ctx.ui.AddLogLine("Insert into FileVer (Wersja,ZIP,MD,Nazwa,Data,Godz) values (\"" + r[3] + "\",\"" +
                      r[2] + "\",\"" + r[1] + "\",\"" + r[0] + "\",\"" + date + "\",\"" + time + "\")");
    // An answer row carries name, file digest, archive and archive digest in that order, while the
    // statement lists them from last to first. Hence r[3] goes to Wersja and r[0] to Nazwa.
    ExecSql(store, "INSERT INTO FileVer (Wersja, ZIP, MD, Nazwa, Data, Godz) VALUES (?, ?, ?, ?, ?, ?)",
            {r[3], r[2], r[1], r[0], date, time});
  }
  transaction.Commit();
}

bool FetchFileList(const ServiceContext& ctx, SqlConnection& store, const std::function<LocalTime()>& clock) {
  try {
    std::string answerText;
    bool valid = false;
    for (int attempt = 0; attempt < kRequestAttempts && !ProgramClosing(); ++attempt) {
      const std::string answer = NET_PobierzForm(ctx.session, "/Mody/VQ/LstFilesUTF.php",
                                                 {{"Beta", "0"}, {"c", "c"}}, false, &ctx.ui);
      // This answer's digest is checked over its ANSI form, so the conversion has to come before
      // CheckAnswerDigest.
      answerText = ToAnsi(CutAtEnd(answer), ctx.CodePage());
      if (CheckAnswerDigest(answerText)) {
        valid = true;
        break;
      }
    }
    if (!valid) return false;
    StoreFileList(ctx, store, answerText, clock);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string TargetFolderFor(const ProgramFolders& folders, const std::string& fileName) {
  // The search looks anywhere in the name, not just at its end, so "tool.exe.bak" is treated like
  // "tool.exe".
  const std::string folded = FoldCase(fileName);
  if (folded.find(".exe") != std::string::npos || folded.find("licencja") != std::string::npos) {
    return folders.installFolder + "\\";
  }
  return folders.dataFolder;
}

// False means that no usable kept archive exists and the caller should fetch or plan one. A kept
// archive that matches but cannot be unpacked throws instead, which ends the caller's walk.
bool RestoreFromCache(const ServiceContext& ctx, const ProgramFolders& folders,
                      const std::string& targetFolder, const std::string& keptWinPath,
                      const std::string& expectedMd5, const std::string& zipName) {
  if (!ctx.machine.FileExists(keptWinPath)) return false;
  if (!SameDigest(FileDigest(ctx, keptWinPath), expectedMd5)) return false;
  const std::string workingCopy = folders.dataFolder + zipName;
  if (!ResolvesInside(ctx.machine, folders.dataFolder, workingCopy)) return false;
  // Unpacking deletes the file it reads, so it works on a copy and the kept archive remains for
  // the next repair.
  CopyFileBlocks(ctx.machine, SourceFile::Windows(keptWinPath), workingCopy);
  if (!ExtractWorkingCopy(ctx, workingCopy, targetFolder))
    throw std::runtime_error("cannot unpack " + zipName);
  return true;
}

bool DownloadProgramFile(const ServiceContext& ctx, SqlConnection& store, const ProgramFolders& folders,
                         const std::string& targetFolder, const std::string& zipName,
                         const std::function<LocalTime()>& clock) {
  // FILE is the archive name up to its first dot: "abc.v2.zip" sends "abc", and a name without a
  // dot sends an empty text.
  const FormFields fields{
      {"ID", "NRID"},
      {"DISKID", Nrseryjny(ctx.machine)},
      {"FILE", zipName.find('.') == std::string::npos ? std::string() : zipName.substr(0, zipName.find('.'))},
      {"c", "c"}};
  const std::string workingCopy = folders.dataFolder + zipName;
  if (!ResolvesInside(ctx.machine, folders.dataFolder, workingCopy)) {
    if (!ctx.repairMode) ctx.ui.MarkRowFinished(zipName, false);
    return false;
  }
  if (!ctx.repairMode) ctx.ui.MarkRowStarted(zipName, "Downloading...");
  bool fetched = false;
  for (int attempt = 0; attempt < kRequestAttempts && !fetched && !ProgramClosing(); ++attempt) {
    // A machine error counts as one failed attempt and the next one may still succeed. Any other
    // exception leaves the function.
    try {
      fetched = DownloadToFile(ctx.session, "/Mody/VQ/get_zip.php", fields, ctx.machine.HostPath(workingCopy),
                               true, ctx.repairMode, &ctx.ui) == "1";
    } catch (const MachineError&) {
      fetched = false;
    }
  }
  if (!fetched) {
    if (!ctx.repairMode) ctx.ui.MarkRowFinished(zipName, false);
    return false;
  }
  try {
    const std::string digest = FileDigest(ctx, workingCopy);
    // The archive is kept under its own digest, which is the name SyncProgramFiles looks for when
    // it builds the path from wersja. This must happen before unpacking, because that removes the
    // working copy.
    CopyFileBlocks(ctx.machine, SourceFile::Windows(workingCopy), folders.DownloadFolder() + digest);
    if (!ctx.repairMode) ctx.ui.MarkRowStarted(zipName, "Decompressing...");
    if (!ExtractWorkingCopy(ctx, workingCopy, targetFolder)) return false;
  } catch (const std::exception& e) {
    // Needed when the failure came before unpacking had removed the working copy, for instance
    // while copying it to the download folder.
    ctx.machine.RemoveFile(workingCopy);
    ctx.ui.AddLogLine(std::string("Błąd rozpakowania ") + zipName + " : " + e.what());
    return false;
  }
  if (!ctx.repairMode) ctx.ui.MarkRowFinished(zipName, true);
  const LocalTime now = clock();
  StepTransaction transaction(store, nullptr);
  // Pobrane holds one row for an archive, written only after it was unpacked, with the time of the
  // latest download.
  ExecSql(store, "DELETE FROM Pobrane WHERE Plik = ?", {zipName});
  ExecSql(store, "INSERT INTO Pobrane (Plik, Data, Godz) VALUES (?, ?, ?)",
          {zipName, IsoDateText(now), FormatLongTime(ctx.machine.UserRegionalFormats().longTimeFormat, now)});
  transaction.Commit();
  return true;
}

bool SyncProgramFiles(const ServiceContext& ctx, SqlConnection& store, const ProgramFolders& folders,
                      bool download, std::vector<std::string>& plan,
                      const std::function<LocalTime()>& clock) {
  // Stays true when a download fails; UnsettledProgramFiles can then name the file as missing or
  // different.
  bool result = true;
  try {
    for (const auto& row : ReadFileVer(store)) {
      if (ProgramClosing()) break;
      if (row.md == "0") continue;
      // These paths are only text so far. The name checks and the ResolvesInside checks below must
      // both pass before any of them is opened or written.
      const std::string target = TargetFolderFor(folders, row.nazwa);
      const std::string filePath = target + row.nazwa;
      const std::string kept = folders.DownloadFolder() + row.wersja;
      // A "1" archive carries no digest of its own, so it never comes from the download folder.
      const bool cacheable = row.wersja != "1";
      if (!RowNamesHold(row)) {
        LogRefusedRow(ctx.ui, row);
        continue;
      }
      if (!ResolvesInside(ctx.machine, target, filePath) ||
          !ResolvesInside(ctx.machine, folders.dataFolder, folders.dataFolder + row.zip) ||
          (cacheable && !ResolvesInside(ctx.machine, folders.dataFolder, kept))) {
        LogEscapingPath(ctx.ui, row);
        continue;
      }
      if (ctx.machine.FileExists(filePath)) {
        const std::string digest = FileDigest(ctx, filePath);
        // An existing file that cannot be read is left alone, since nothing shows that it differs.
        if (digest.empty() || SameDigest(digest, row.md)) continue;
        // A kept archive is unpacked in listing mode as well, so that mode can change files and
        // plans only what the download folder cannot supply.
        if (cacheable && RestoreFromCache(ctx, folders, target, kept, row.wersja, row.zip)) continue;
        if (!download) {
          // Two rows that share an archive add its name twice. When fetching, the second row is
          // hashed after the first was unpacked, so it usually needs no second download.
          plan.push_back(row.zip);
          continue;
        }
        if (DownloadProgramFile(ctx, store, folders, target, row.zip, clock)) {
          // A file that was already there leads to update.exe, a missing one to install.exe in the
          // other branch.
          if (row.wersja == "1") {
            if (!StartArchiveProgram(ctx, folders, row, FileDigest(ctx, filePath), "update.exe"))
              result = false;
          } else if (!SameDigest(FileDigest(ctx, filePath), row.md)) {
            LogDigestMismatch(ctx.ui, row);
          }
        }
      } else {
        if (cacheable && RestoreFromCache(ctx, folders, target, kept, row.wersja, row.zip)) continue;
        if (!download) {
          plan.push_back(row.zip);
          continue;
        }
        if (DownloadProgramFile(ctx, store, folders, target, row.zip, clock)) {
          // One digest of the unpacked file serves both checks.
          const std::string unpacked = FileDigest(ctx, filePath);
          if (!SameDigest(unpacked, row.md)) {
            LogDigestMismatch(ctx.ui, row);
            result = false;
          }
          if (row.wersja == "1" && !StartArchiveProgram(ctx, folders, row, unpacked, "install.exe"))
            result = false;
        }
      }
    }
  } catch (const std::exception& e) {
    ctx.ui.AddLogLine(std::string("Błąd podczas pobierania plików programu : ") + e.what());
  }
  return result;
}

std::vector<std::string> UnsettledProgramFiles(const ServiceContext& ctx, SqlConnection& store,
                                               const ProgramFolders& folders) {
  std::vector<std::string> unsettled;
  try {
    for (const auto& row : ReadFileVer(store)) {
      if (row.md == "0") continue;
      const std::string target = TargetFolderFor(folders, row.nazwa);
      const std::string filePath = target + row.nazwa;
      // The order matters: the path is resolved only for an acceptable name, and the file is
      // hashed only once it is known to exist.
      if (!RowNamesHold(row) || !ResolvesInside(ctx.machine, target, filePath) ||
          !ctx.machine.FileExists(filePath) || !SameDigest(FileDigest(ctx, filePath), row.md))
        unsettled.push_back(row.nazwa);
    }
  } catch (const std::exception& e) {
    ctx.ui.AddLogLine(std::string("Błąd podczas sprawdzania plików programu : ") + e.what());
  }
  return unsettled;
}

}  // namespace vq
