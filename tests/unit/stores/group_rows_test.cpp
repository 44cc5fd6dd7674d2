// Reading group rows by column name: each caller's query and matching give
// exactly its own rows.
#include "stores/group_rows.h"

#include <gtest/gtest.h>

#include "temp_folder.h"

namespace vq {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Gathers what ForEachGroupRow reports, in its order, so that a whole result can be compared at
// once.
Rows Read(SqlConnection& db, const GroupRowsQuery& query) {
  Rows rows;
  ForEachGroupRow(db, query, [&](const std::vector<std::string>& v) { rows.push_back(v); });
  return rows;
}

TEST(GroupRows, MatchingAndAMissingFirstColumnGiveEachCallerItsOwnRows) {
  test::TempFolder dir;
  SqlConnection db = SqlConnection::Open(dir / "groups.db");
  // Column names as a store may spell them: "name" in lower case, no G6.
  db.Execute(
      "CREATE TABLE LstGrp (name, G3, WL); INSERT INTO LstGrp VALUES ('Akcje', 'Akcje GPW', 1), "
      "('NC', NULL, 0)");
  const char* all = "Select * From LstGrp order by name";
  // The query is filled in order: the SQL, the wanted columns, how their names are matched, and
  // optionally whether the first one must exist. Values come back in the wanted order, with an
  // empty string for a missing column or a NULL.
  struct Case {
    const char* label;
    GroupRowsQuery query;
    Rows rows;
  } cases[] = {
      {"case-blind finds name",
       {all, {"Name", "G3"}, ColumnMatch::IgnoreCase},
       {{"Akcje", "Akcje GPW"}, {"NC", ""}}},
      {"exact misses name, still reads",
       {all, {"Name", "G3"}, ColumnMatch::Exact},
       {{"", "Akcje GPW"}, {"", ""}}},
      {"exact misses name, needs it", {all, {"Name", "G3", "G6"}, ColumnMatch::Exact, true}, {}},
      {"exact, a missing later column reads empty",
       {all, {"name", "G3", "G6"}, ColumnMatch::Exact, true},
       {{"Akcje", "Akcje GPW", ""}, {"NC", "", ""}}},
      {"the query filters",
       {"Select * From LstGrp Where (WL=1)", {"NAME"}, ColumnMatch::IgnoreCase},
       {{"Akcje"}}},
  };
  // With exact matching "Name" misses the column "name": if it is required no rows come back,
  // otherwise both rows do, with their first value empty.
  for (const auto& c : cases) EXPECT_EQ(Read(db, c.query), c.rows) << c.label;
}

TEST(GroupRows, AQueryThatCannotBePreparedThrows) {
  test::TempFolder dir;
  SqlConnection db = SqlConnection::Open(dir / "groups.db");
  // The new database has no LstGrp table, so preparing the statement fails.
  EXPECT_THROW(Read(db, {"Select * From LstGrp", {"Name"}}), SqlError);
}

}  // namespace
}  // namespace vq
