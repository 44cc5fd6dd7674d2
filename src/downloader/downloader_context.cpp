#include "downloader/downloader_context.h"

#include "common/user_interface.h"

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
  ui->RunInUiThread([&] { ui->SetProgressMax(size); });
}

void DownloaderContext::NotifyProgress(std::int64_t count) {
  if (!HandOffsOn()) return;
  ui->RunInUiThread([&] { ui->SetProgress(count); });
}

std::string DownloaderContext::GroupFolder(std::string_view group) const {
  return settings.DataFolder + "Data\\" + std::string(group) + "\\";
}

}  // namespace vq
