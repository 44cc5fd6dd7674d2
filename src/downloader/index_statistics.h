#pragma once
// Writes the statistics of a group data store header into the group's rows
// of table Indeks (R7 to R10) and into the rows that name those instruments
// as their parent (G7), inside one transaction.
#include <cstdint>
#include <string>
#include <string_view>

#include "downloader/group_store.h"

namespace vq {

class RunLog;
class SqlConnection;

// A fixed-point value (four implied decimals) as text with `decimals` places,
// rounded half away from zero, at most 10 significant digits, with the
// user's decimal separator and no blanks: 123456 -> "12.35" / "12.3456".
std::string StatisticText(std::int64_t fixedPoint, int decimals, std::string_view decimalSeparator);

struct IndexStatisticsTarget {
  std::string groupName;
  std::string groupFolderText;  // DataFolder + "Data\" + group + "\", for the log lines
  std::string decimalSeparator = ",";
};

// ZapiszIndexNew ("save the index", new form): reads only the header in memory, never the store file.
void ZapiszIndexNew(SqlConnection& store, const GroupHeader& header, const IndexStatisticsTarget& target,
                    RunLog& log);

}  // namespace vq
