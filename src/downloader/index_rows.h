#pragma once
// Replacing a group's rows of table Indeks with the rows of its index answer.
#include <string>
#include <string_view>
#include <vector>

#include "net/answer_envelope.h"

namespace vq {

class RunLog;
class SqlConnection;

inline constexpr int kIndeksFields = 30;

// "Lp, GRP, PLK, ..., R10": the 30 columns in the order the service sends them.
const std::vector<std::string>& IndeksColumns();

// PLK;DO;ZIP;OD;G7; of one index row.
std::string IndexSummaryLine(const AnswerRow& row);

// Deletes the group's Indeks rows and inserts the data rows (rows[1..]; row 0
// is the digest line) in one transaction with one prepared statement. A row
// with fewer than 30 fields is skipped and logged; extra fields are ignored.
// Appends each inserted row's summary line. Returns the rows inserted;
// throws SqlError when the transaction cannot be begun or committed.
int ReplaceGroupIndexRows(SqlConnection& store, std::string_view group, const std::vector<AnswerRow>& rows,
                          std::vector<std::string>& summary, RunLog& log);

}  // namespace vq
