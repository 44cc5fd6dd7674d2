// The download list ("Pobieram"): the rows the run and the downloader add and
// mark, and the rotating arrows of the row being downloaded.
#include "common/case_fold.h"
#include "common/text.h"
#include "install/wizard.h"
#include "install/wizard_impl.h"

namespace vq {

void Wizard::AppendDownloadRow(std::string_view caption, std::string_view shownName,
                               std::string_view status) {
  // The new row holds the shown name in sub-item 0 and the status in sub-item 1; the marking
  // methods below rewrite only the latter.
  form_.downloads.push_back(
      ListRow{std::string(caption), {std::string(shownName), std::string(status)}, kRowCross});
  impl_->board.ListReset(ctl::Pobieram, form_.downloads);
}

// Ignores case and returns the first match, or -1 when no caption fits.
int Wizard::FindDownloadRow(std::string_view name) {
  for (std::size_t i = 0; i < form_.downloads.size(); ++i) {
    if (EqualsNoCase(form_.downloads[i].caption, name)) return static_cast<int>(i);
  }
  return -1;
}

void Wizard::MarkRowStarted(std::string_view name, std::string_view status) {
  // An unknown name leaves -1 here, so AdvanceDownloadArrows stops turning the arrows of the
  // previous row.
  currentDownloadRow_ = FindDownloadRow(name);
  if (currentDownloadRow_ < 0) return;
  auto& row = form_.downloads[static_cast<std::size_t>(currentDownloadRow_)];
  // Makes sub-item 1 exist before it is written, whatever the row held.
  row.subItems.resize(2);
  row.subItems[1] = std::string(status);
  impl_->board.ListRowChanged(ctl::Pobieram, currentDownloadRow_, row);
  impl_->board.StartTimer("TimerPobierz", 50);
}

bool Wizard::MarkRowFinished(std::string_view name, bool success) {
  // In repair mode neither the list nor the timer is touched, and the caller gets the same false
  // as for an unknown name.
  if (form_.RepairMode) return false;
  for (std::size_t i = 0; i < form_.downloads.size(); ++i) {
    auto& row = form_.downloads[i];
    // The caption must match exactly, case included, unlike in FindDownloadRow.
    if (row.caption != name) continue;
    impl_->board.StopTimer("TimerPobierz");
    row.picture = success ? kRowTick : kRowBlank;
    row.subItems.resize(2);
    row.subItems[1] = ExpandLineBreaks("Finished");
    impl_->board.ListRowChanged(ctl::Pobieram, static_cast<int>(i), row);
    impl_->board.ListScrollTo(ctl::Pobieram, static_cast<int>(i));
    return true;
  }
  return false;
}

void Wizard::AdvanceDownloadArrows() {
  // The remembered index can be -1 or lie past the end of a list that has since become shorter; a
  // timer tick then does nothing.
  if (currentDownloadRow_ < 0 || static_cast<std::size_t>(currentDownloadRow_) >= form_.downloads.size())
    return;
  auto& row = form_.downloads[static_cast<std::size_t>(currentDownloadRow_)];
  // A picture outside the arrow range, such as the initial cross, and the last arrow both lead to
  // the first arrow; the others step on by one.
  row.picture =
      (row.picture >= kRowFirstArrow && row.picture < kRowLastArrow) ? row.picture + 1 : kRowFirstArrow;
  impl_->board.ListRowChanged(ctl::Pobieram, currentDownloadRow_, row);
}

}  // namespace vq
