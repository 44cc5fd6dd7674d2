#pragma once
// The group's index: download into Indeks, the in-memory list AllFunds, and
// the comparison table of a group step.
#include <string>
#include <string_view>
#include <vector>

#include "downloader/date_table.h"

namespace vq {

struct DownloaderContext;

// PobierzIdxFull ("fetch the full index").
// Fetches the zipped index of the group and replaces its Indeks rows (one
// transaction). False when the answer is empty or has no "<END>": Indeks is
// then unchanged. `summary` receives "PLK;DO;ZIP;OD;G7;" per inserted row.
bool PobierzIdxFull(DownloaderContext& ctx, std::string_view group, std::vector<std::string>& summary);

// PobierzIdxFull's handling of the answer text (the entry of the zipped answer).
// False when it is empty or has no "<END>"; a store failure is logged.
bool ApplyIndexAnswer(DownloaderContext& ctx, std::string_view group, std::string_view answer,
                      std::vector<std::string>& summary);

// Wczytja_Caly_Indeks_GRP ("load the group's whole index"; Wczytja is a kept misspelling).
// Invalidates the group's AllFunds entries and appends its Indeks rows.
void Wczytja_Caly_Indeks_GRP(DownloaderContext& ctx, std::string_view group);

// The comparison entries of PobierzIdxFull's summary lines. Throws
// std::invalid_argument for an impossible date.
void AddIndexSummary(const std::vector<std::string>& summary, DaneArray& table);

// GetZIPIdx ("get the zipped index"): PobierzIdxFull, then the comparison entries from the summary lines.
// Throws std::invalid_argument for an impossible date in the index.
bool GetZIPIdx(DownloaderContext& ctx, std::string_view group, DaneArray& table);

}  // namespace vq
