#pragma once
// AktualizujNew ("update", new form): rebuilds DataFolder\Data\<group>\data.db from the group's
// data archive held in memory.
#include <string>
#include <string_view>

#include "downloader/group_store.h"

namespace vq {

struct DownloaderContext;

// Fills `header` (all zero on entry) and writes it to the store last. False
// when a folder cannot be made ("Cant create directory" is shown), the file
// cannot be created, the archive cannot be read or an entry fails.
bool AktualizujNew(DownloaderContext& ctx, GroupHeader& header, std::string_view group,
                   std::string_view archive, unsigned threads = 0);

}  // namespace vq
