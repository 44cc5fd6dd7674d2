/*
 * Builds a group's data.db from the archive held in memory, once the folders it needs exist, and
 * reports the outcome as a bool so that the caller decides what to tell the user.
 */
#include "downloader/group_merge.h"

#include "common/user_interface.h"
#include "downloader/downloader_context.h"
#include "downloader/store_builder.h"
#include "log/run_log.h"
#include "log/timed_section.h"
#include "platform/machine.h"

namespace vq {
namespace {

bool EnsureFolder(DownloaderContext& ctx, const std::string& folder) {
  if (ctx.machine.FolderExists(folder) || ctx.machine.CreateFolder(folder)) return true;
  // An unattended run has nobody to press OK: the line goes to the run log.
  if (ctx.ui != nullptr && !ctx.settings.Silent && !ProgramClosing()) {
    ctx.ui->RunInUiThread(
        [&] { ctx.ui->ShowMessage("cant-create-directory", "Cant create directory", MessageKind::Error); });
  } else {
    ctx.log.Detail("Cant create directory " + folder);
  }
  return false;
}

}  // namespace

bool AktualizujNew(DownloaderContext& ctx, GroupHeader& header, std::string_view group,
                   std::string_view archive, unsigned threads) {
  // The record size follows from the group name. This call and GroupFolder stand outside the try
  // block, so anything they throw reaches the caller instead of becoming false.
  const int recordSize = RecordSize(group);
  TimedSection section(ctx.log, "<P>AktualizujNew");
  bool result = false;
  const std::string folder = ctx.GroupFolder(group);
  // The second folder is not tried when the first fails; either failure leaves result false and
  // the archive unread.
  if (EnsureFolder(ctx, folder) && EnsureFolder(ctx, ctx.settings.DataFolder + "Temp\\")) {
    try {
      StoreBuildLog lines;
      lines.detail = [&](std::string_view l) { ctx.log.Detail(l); };
      lines.failure = [&](std::string_view m) { ctx.log.Failure(3972, m); };
      StoreBuildOptions options;
      options.decimalSeparator = ctx.decimalSeparator;
      options.threads = threads;
      // The builder gets a view of the archive's bytes, not a copy, so the caller's buffer must
      // stay unchanged until this returns.
      result =
          BuildGroupStore(ctx.machine.HostPath(folder + "data.db"), recordSize,
                          std::as_bytes(std::span(archive.data(), archive.size())), header, lines, options);
    } catch (const std::exception& e) {
      ctx.log.Failure(3972, e.what());  // the store path was refused
      result = false;
    }
  }
  section.Close("</P>AktualizujNew");
  return result;
}

}  // namespace vq
