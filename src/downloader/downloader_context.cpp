/*
 * Passes a run's status, progress and outcome to the UI thread while hand-offs are on, and turns a
 * group name into its checked data folder.
 */
#include "downloader/downloader_context.h"

#include <algorithm>
#include <stdexcept>

#include "common/path_names.h"
#include "common/user_interface.h"
#include "platform/path_inside.h"

namespace vq {

bool DownloaderContext::HandOffsOn() const { return ui != nullptr && !settings.Silent && !ProgramClosing(); }

void DownloaderContext::NotifyStatus(std::string_view group, std::string_view status) {
  if (!HandOffsOn()) return;
  ui->RunInUiThread([&] { ui->MarkRowStarted(group, status); });
}

void DownloaderContext::NotifyFinished(std::string_view group, bool outcome) {
  if (!HandOffsOn()) return;
  ui->RunInUiThread([&] { ui->MarkRowFinished(group, outcome); });
}

void DownloaderContext::NotifyProgressMax(std::int64_t size) {
  if (!HandOffsOn()) return;
  progressMax_ = size;
  shownStep_ = -1;
  ui->RunInUiThread([&] { ui->SetProgressMax(size); });
}

void DownloaderContext::NotifyProgress(std::int64_t count) {
  if (!HandOffsOn()) return;
  if (progressMax_ > 0 && count < progressMax_) {
    // A size of 5000000 gives steps of 5000: counts 10000 and 14999 are both step 2, so the second
    // is dropped, and 15000 goes out as step 3. Below a size of 2000 the divisor is 1.
    const std::int64_t step = count / std::max<std::int64_t>(1, progressMax_ / 1000);
    if (step == shownStep_) return;
    shownStep_ = step;
  } else {
    shownStep_ = -1;
  }
  ui->RunInUiThread([&] { ui->SetProgress(count); });
}

std::string DownloaderContext::GroupFolder(std::string_view group) const {
  const auto folder = GroupFolderPath(settings.DataFolder, group);
  if (!folder) throw std::runtime_error("Nazwa grupy nie może być katalogiem : " + std::string(group));
  // A well-formed name can still lead elsewhere through the folders on disk, so the resolved path
  // is checked too.
  if (!ResolvesInside(machine, settings.DataFolder, *folder))
    throw std::runtime_error("Katalog grupy prowadzi poza katalog Data : " + std::string(group));
  return *folder;
}

}  // namespace vq
