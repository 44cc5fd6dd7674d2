#pragma once
// Reading rows of the group table (LstGrp) by column name. The wizard and the
// downloader ask different queries and match the column names differently;
// each states its own and gets exactly its own reading.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "stores/sql_connection.h"

namespace vq {

enum class ColumnMatch { Exact, IgnoreCase };

struct GroupRowsQuery {
  std::string_view sql;
  std::vector<std::string> columns;  // the wanted columns; each row's values come in this order
  ColumnMatch match = ColumnMatch::Exact;
  // No row is read when the answer lacks the first wanted column.
  bool needsFirstColumn = false;
};

// Runs the query and hands each row's values of the wanted columns to `row`;
// a column the answer lacks reads as "". Throws SqlError as the statement
// does; rows handed on before a failure stay handed on.
void ForEachGroupRow(SqlConnection& store, const GroupRowsQuery& query,
                     const std::function<void(const std::vector<std::string>& values)>& row);

}  // namespace vq
