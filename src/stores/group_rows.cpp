/*
 * Runs the query, maps the wanted columns to result positions once, then passes each row on in the
 * wanted order. Wanted {"Name", "Lp"} against an answer of Lp, Name gives positions {1, 0}.
 */
#include "stores/group_rows.h"

#include "common/case_fold.h"
#include "common/text.h"

namespace vq {

void ForEachGroupRow(SqlConnection& store, const GroupRowsQuery& query,
                     const std::function<void(const std::vector<std::string>& values)>& row) {
  SqlStatement rows(store, query.sql);
  std::vector<int> index(query.columns.size(), -1);
  for (int c = 0; c < rows.ColumnCount(); ++c) {
    const std::string name = rows.ColumnName(c);
    for (std::size_t w = 0; w < query.columns.size(); ++w) {
      const bool same =
          query.match == ColumnMatch::Exact ? name == query.columns[w] : EqualsNoCase(name, query.columns[w]);
      if (same) index[w] = c;  // the last column of the name wins
    }
  }
  if (query.needsFirstColumn && (index.empty() || index[0] < 0)) return;
  // One vector serves all rows, so a callback that keeps values must copy them.
  std::vector<std::string> values(index.size());
  while (rows.Step()) {
    for (std::size_t w = 0; w < index.size(); ++w) values[w] = index[w] >= 0 ? rows.ColumnText(index[w]) : "";
    row(values);
  }
}

}  // namespace vq
