#pragma once
// The fund-group catalogue: downloaded, checked and merged into LstGrp.
#include <functional>
#include <string>
#include <string_view>

#include "common/local_time.h"
#include "service/service_context.h"

namespace vq {

class SqlConnection;

// Rebuilds LstGrp from the service's catalogue and refills the group list.
// `dataFolder` is the Windows data folder with its trailing backslash.
// True when a valid answer arrived (also "MSG" or no complete row).
// Merges a catalogue answer whose digest was checked (`answerText`: the cut
// answer, digest line first) into LstGrp in one transaction; throws when the
// store fails, keeping the rows merged before the failure. A closing program
// ends the merge between rows, keeping the rows merged so far.
void ApplyCatalogueAnswer(const ServiceContext& ctx, SqlConnection& store, std::string_view answerText,
                          const std::function<LocalTime()>& clock = NowLocal);

bool FetchGroupCatalogue(const ServiceContext& ctx, SqlConnection& store, const std::string& dataFolder,
                         const std::function<LocalTime()>& clock = NowLocal);

}  // namespace vq
