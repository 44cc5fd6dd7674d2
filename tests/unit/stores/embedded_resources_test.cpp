/*
 * Checks the portfolio template that is built into the program, and the lookup of embedded
 * resources by name. The fixture writes the template's bytes to a temporary file and opens that as
 * a database, so each of its tests queries a fresh copy. Columns and Count read the layout and the
 * row counts through SQL, and the tests compare these with fixed lists, with common rules for
 * column types, and with the table designs of the settings store.
 */
#include "stores/embedded_resources.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "stores/settings_schema.h"
#include "stores/sql_connection.h"
#include "temp_folder.h"

namespace vq {
namespace {

struct ColumnInfo {
  std::string name, type;
  bool notNull;
  std::string defaultText;  // "<null>" when there is none
  bool key;
};

class PortfolioTemplate : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto bytes = FindEmbeddedResource(kPortfolioTemplateResource);
    ASSERT_TRUE(bytes);
    {
      // The inner scope closes the stream, so the bytes are flushed to the file before SQLite
      // opens it.
      std::ofstream out(dir / "portfele.db", std::ios::binary);
      out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
    }
    SqlOpenOptions plain;  // no key: the template is a plain file
    plain.create = false;
    db = SqlConnection::Open(dir / "portfele.db", plain);
  }
  std::vector<ColumnInfo> Columns(const std::string& table) {
    std::vector<ColumnInfo> columns;
    SqlStatement q(db, "PRAGMA table_info(" + table + ")");
    while (q.Step()) {
      // table_info gives position, name, type, not-null flag, default and key flag in columns 0 to
      // 5, so reading starts at 1. A column without a default gives SQL NULL, which the marker
      // keeps apart from a default that is an empty string.
      columns.push_back({q.ColumnText(1), q.ColumnText(2), q.ColumnInt(3) != 0,
                         q.ColumnIsNull(4) ? "<null>" : q.ColumnText(4), q.ColumnInt(5) != 0});
    }
    return columns;
  }
  std::int64_t Count(const std::string& table) {
    SqlStatement q(db, "SELECT count(*) FROM " + table);
    // A real count is never negative, so -1 cannot pass for an empty table.
    return q.Step() ? q.ColumnInt(0) : -1;
  }
  test::TempFolder dir;
  SqlConnection db;
};

TEST_F(PortfolioTemplate, TablesInOrderWithTheirSampleRows) {
  const std::vector<std::pair<std::string, int>> expected = {
      {"API_KOMENT", 10},     {"API_TRENDY", 0},
      {"ULUBIONE", 8},        {"API_PROW_LST", 0},
      {"API_PROW", 0},        {"API_PORTFEL", 9},
      {"API_PORTFEL_LST", 2}, {"API_GRP_LST", 0},
      {"API_PANEL", 7},       {"API_PRZEBIEGI", 25},
      {"API_GRP", 1},         {"API_KOSZTY_STALE", 0},
      {"API_ZLEC_STALE", 1},  {"API_ZLEC_STALE_DETAL", 2},
      {"API_USER", 0},        {"API_STRATEG_LST", 0},
      {"API_STRATEG", 0},     {"OPL_PROD", 1},
      {"OPL_FUNDS", 3},       {"OPL_ADMIN", 1},
      {"OPL_SELL", 0},        {"OPL_COMPANY", 1},
      {"ALERTS", 1}};
  std::vector<std::pair<std::string, int>> actual;
  // sqlite_master gets a row as each table is created, so sorting by rowid lets the comparison
  // check the order of creation as well as the counts.
  SqlStatement tables(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid");
  while (tables.Step()) actual.emplace_back(tables.ColumnText(0), 0);
  for (auto& [name, rows] : actual) rows = static_cast<int>(Count(name));
  EXPECT_EQ(actual, expected);
}

TEST_F(PortfolioTemplate, EveryColumnFollowsTheUsualConstraint) {
  SqlStatement tables(db, "SELECT name FROM sqlite_master WHERE type = 'table'");
  while (tables.Step()) {
    const std::string table = tables.ColumnText(0);
    const auto columns = Columns(table);
    ASSERT_FALSE(columns.empty());
    EXPECT_EQ(columns[0].name, "NRId") << table;
    EXPECT_EQ(columns[0].type, "INTEGER") << table;
    EXPECT_TRUE(columns[0].key) << table;
    // Column 0 is the key, checked above. Each other column is either NUMERIC, which may be null
    // and has no default, or a varchar, which may not be null and defaults to an empty string. The
    // default is reported as SQL source, hence the two quote characters.
    for (std::size_t i = 1; i < columns.size(); ++i) {
      const ColumnInfo& c = columns[i];
      if (c.type == "NUMERIC") {
        EXPECT_FALSE(c.notNull) << table << "." << c.name;
        EXPECT_EQ(c.defaultText, "<null>") << table << "." << c.name;
      } else {
        EXPECT_EQ(c.type.rfind("varchar(", 0), 0u) << table << "." << c.name;
        EXPECT_TRUE(c.notNull) << table << "." << c.name;
        EXPECT_EQ(c.defaultText, "''") << table << "." << c.name;
      }
    }
  }
}

TEST_F(PortfolioTemplate, SharedTablesMatchTheSettingsStore) {
  // API_PORTFEL_LST has one column beyond the settings store's design. It is expected last, so it
  // is appended after the design's own names.
  const std::map<std::string, std::vector<std::string>> extra = {{"API_PORTFEL_LST", {"ProdID"}}};
  for (const char* name : {"ULUBIONE", "API_PROW_LST", "API_PROW", "API_PORTFEL", "API_PORTFEL_LST",
                           "API_GRP_LST", "API_PANEL", "API_PRZEBIEGI", "API_GRP", "API_USER"}) {
    const TableDesign* design = nullptr;
    for (const TableDesign& t : SettingsStoreTables()) {
      if (t.name == name) design = &t;
    }
    ASSERT_NE(design, nullptr) << name;
    std::vector<std::string> expected = ColumnNames(*design);
    if (extra.count(name)) expected.insert(expected.end(), extra.at(name).begin(), extra.at(name).end());
    std::vector<std::string> actual;
    for (const ColumnInfo& c : Columns(name)) actual.push_back(c.name);
    EXPECT_EQ(actual, expected) << name;
  }
  const auto user = Columns("API_USER");
  EXPECT_EQ(user[1].name, "GRUPA");
  EXPECT_EQ(user[1].type, "varchar(5)");
  EXPECT_EQ(Columns("API_PORTFEL_LST").back().type, "NUMERIC");
  EXPECT_EQ(Columns("API_PANEL")[2].type, "varchar(50)");
  EXPECT_EQ(Columns("API_PANEL")[47].type, "varchar(15)");
}

TEST_F(PortfolioTemplate, UniqueIndexes) {
  const std::map<std::string, std::pair<std::string, std::string>> expected = {
      {"OPL_FUND_IDX", {"OPL_FUNDS", "FundID,Year,ProdId"}},
      {"OPL_ADMIN_IDX", {"OPL_ADMIN", "Year,ProdId"}},
      {"OPL_SELL_IDX", {"OPL_SELL", "Year,ProdId"}},
      {"OPL_COMP_IDX", {"OPL_COMPANY", "Name"}},
      {"ALERT_IDX", {"ALERTS", "NRId"}}};
  std::map<std::string, std::pair<std::string, std::string>> actual;
  SqlStatement indexes(db, "SELECT name, tbl_name FROM sqlite_master WHERE type = 'index'");
  while (indexes.Step()) {
    const std::string name = indexes.ColumnText(0);
    std::string columns;
    // index_info gives one row for each indexed column in key order, with the name in column 2, so
    // a two-column index comes out as "Year,ProdId".
    SqlStatement info(db, "PRAGMA index_info(" + name + ")");
    while (info.Step()) columns += (columns.empty() ? "" : ",") + info.ColumnText(2);
    actual[name] = {indexes.ColumnText(1), columns};
    SqlStatement unique(db, "SELECT sql FROM sqlite_master WHERE name = ?");
    unique.BindText(1, name);
    ASSERT_TRUE(unique.Step());
    // An index that SQLite makes by itself for a constraint has no stored SQL, so this check also
    // demands that each index was created by its own statement.
    EXPECT_EQ(unique.ColumnText(0).rfind("CREATE UNIQUE INDEX", 0), 0u) << name;
  }
  EXPECT_EQ(actual, expected);
}

TEST_F(PortfolioTemplate, SampleContent) {
  SqlStatement welcome(db, "SELECT count(*) FROM API_PANEL WHERE R1 LIKE 'Welcome%'");
  ASSERT_TRUE(welcome.Step());
  EXPECT_EQ(welcome.ColumnInt(0), 1);
  SqlStatement group(db, "SELECT Nazwa FROM API_GRP");
  ASSERT_TRUE(group.Step());
  EXPECT_EQ(group.ColumnText(0), "New group");
  // Every position belongs to one of the two portfolios, every series to a panel.
  SqlStatement orphans(
      db,
      "SELECT (SELECT count(*) FROM API_PORTFEL WHERE Portfel NOT IN (SELECT NRId FROM "
      "API_PORTFEL_LST)) + (SELECT count(*) FROM API_PRZEBIEGI WHERE PANEL NOT IN (SELECT NRId "
      "FROM API_PANEL)) + (SELECT count(*) FROM API_ZLEC_STALE_DETAL WHERE Parent NOT IN "
      "(SELECT NRId FROM API_ZLEC_STALE))");
  ASSERT_TRUE(orphans.Step());
  // The three counts cannot be negative, so their sum is 0 only when no row in any of the three
  // tables lacks its parent.
  EXPECT_EQ(orphans.ColumnInt(0), 0);
}

TEST(EmbeddedResources, LookupIgnoresCase) {
  const auto names = EmbeddedResourceNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "PRZY"), names.end());
  const auto upper = FindEmbeddedResource("PRZY");
  const auto lower = FindEmbeddedResource("przy");
  ASSERT_TRUE(upper && lower);
  // Equal data pointers show that both spellings reach the same stored bytes, not two equal
  // copies.
  EXPECT_EQ(upper->data(), lower->data());
  // The SQLite file header is 16 bytes with its final zero, so the length is given explicitly; a
  // view made from the literal alone would stop at 15.
  EXPECT_EQ(upper->substr(0, 16), std::string_view("SQLite format 3\0", 16));
  EXPECT_FALSE(FindEmbeddedResource("NONE"));
}

}  // namespace
}  // namespace vq
