#pragma once
// One group's step: index, date list, comparison with the local store (log
// only), then the full data archive and the rebuilt store.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "downloader/date_table.h"

namespace vq {

struct DownloaderContext;

// PobierzDAT ("fetch the DAT"): the date list of the group after the envelope check, or "ERR".
std::string PobierzDAT(DownloaderContext& ctx, std::string_view listKind, std::string_view group);

struct DateListDates {
  std::int32_t listDateA = 0;
  std::int32_t listDateB = 0;
};
// Reads list dates A and B and one DatListDate per instrument line; a last
// line without CR is ignored. Throws std::invalid_argument for an impossible date.
DateListDates ReadDateList(DownloaderContext& ctx, std::string_view text, DaneArray& table);

// The detail lines comparing the service with the local store; returns the
// download list it collects (written to the log only).
std::vector<std::int32_t> DiagnosticListing(DownloaderContext& ctx, const DaneArray& table,
                                            std::int32_t listDateA);

// PobierzWszystkieDaneNew ("fetch all the data", new form): the full data archive, then the rebuilt store.
bool PobierzWszystkieDaneNew(DownloaderContext& ctx, std::string_view fileKind, std::string_view group,
                             bool newFormat);

// PobierzDaneNew ("fetch the data", new form): one group's whole step.
// Always true; the outcome goes to the log as "EXCEPT Line 4889: ...".
bool PobierzDaneNew(DownloaderContext& ctx, std::string_view g3, std::string_view group, bool newZip);

}  // namespace vq
