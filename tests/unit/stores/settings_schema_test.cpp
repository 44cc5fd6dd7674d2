/*
 * Checks how CheckTables builds and upgrades the settings database, using SQLite's own catalogue
 * as the witness. Each test starts from an open store in a temporary folder, runs the check, and
 * reads back tables, columns, indexes and statement texts. Other tests inspect the step list
 * itself, upgrade an older table, repeat the check, and run it on a read-only file. The exact
 * texts matter because SQLite keeps them in the file, so a change of spacing in a statement shows
 * up here.
 */
#include "stores/settings_schema.h"

#include <gtest/gtest.h>

#include <map>

#include "recording_ui.h"
#include "stores/store_operations.h"
#include "temp_folder.h"

namespace vq {
namespace {

class SettingsSchema : public ::testing::Test {
 protected:
  void SetUp() override { db = SqlConnection::Open(dir / "settings.db"); }

  // Returns the first column of the first row, or a marker when the query yields no row, so an
  // absent object cannot be mistaken for an empty text.
  std::string Text(const std::string& sql) {
    SqlStatement q(db, sql);
    return q.Step() ? q.ColumnText(0) : "<none>";
  }
  // SQLite stores the CREATE text nearly as written: it normalizes the opening words, dropping IF
  // NOT EXISTS, and keeps the later spacing and quoting.
  std::string MasterSql(const std::string& name) {
    SqlStatement q(db, "SELECT sql FROM sqlite_master WHERE name = ?");
    q.BindText(1, name);
    return q.Step() ? q.ColumnText(0) : "<none>";
  }
  std::vector<std::string> Columns(const std::string& table) {
    std::vector<std::string> names;
    SqlStatement q(db, "PRAGMA table_info(" + table + ")");
    while (q.Step()) names.push_back(q.ColumnText(1));
    return names;
  }
  // Everything a check could change: the catalogue and the schema cookie.
  std::string Snapshot() {
    // SQLite raises this number at every schema change, so even a change that ends in identical
    // texts would be noticed.
    std::string all = Text("PRAGMA schema_version") + "\n";
    SqlStatement q(db, "SELECT type, name, sql FROM sqlite_master ORDER BY type, name");
    while (q.Step()) all += q.ColumnText(0) + "|" + q.ColumnText(1) + "|" + q.ColumnText(2) + "\n";
    return all;
  }

  test::TempFolder dir;
  SqlConnection db;
  test::RecordingUserInterface ui;
};

TEST_F(SettingsSchema, NewStoreGetsEveryTableColumnAndIndex) {
  CheckTables(db, ui);
  EXPECT_EQ(Text("SELECT count(*) FROM sqlite_master WHERE type = 'table'"), "19");
  // An INTEGER PRIMARY KEY is the rowid itself and gets no automatic index, so it adds nothing to
  // this count.
  EXPECT_EQ(Text("SELECT count(*) FROM sqlite_master WHERE type = 'index'"), "8");
  EXPECT_EQ(ui.LogLines(), (std::vector<std::string>{"Sprawdzam tabele", "Sprawdzilem tabele podstawowe"}));

  const std::map<std::string, int> columnCounts = {{"Nad", 6},
                                                   {"Pliki", 12},
                                                   {"Lista", 13},
                                                   {"Pobrane", 4},
                                                   {"Foto", 3},
                                                   {"LstSet", 3},
                                                   {"FileVer", 7},
                                                   {"Indeks", 31},
                                                   {"LstGrp", 21},
                                                   {"ULUBIONE", 7},
                                                   {"API_PROW_LST", 8},
                                                   {"API_PROW", 9},
                                                   {"API_PORTFEL", 29},
                                                   {"API_PORTFEL_LST", 27},
                                                   {"API_GRP_LST", 19},
                                                   {"API_PANEL", 78},
                                                   {"API_PRZEBIEGI", 26},
                                                   {"API_GRP", 21},
                                                   {"API_USER", 41}};
  for (const auto& [table, count] : columnCounts) {
    EXPECT_EQ(Columns(table).size(), static_cast<std::size_t>(count)) << table;
  }
  // The CREATE statement supplies eleven columns, 0 to 10; the two added afterwards by ALTER TABLE
  // land at 11 and 12.
  const auto lista = Columns("Lista");
  EXPECT_EQ(lista[11], "LstSPR");
  EXPECT_EQ(lista[12], "LstWL");
  EXPECT_EQ(Columns("Indeks")[30], "R10");
  EXPECT_EQ(Columns("API_PANEL")[47], "ID");
}

TEST_F(SettingsSchema, CatalogueKeepsTheStatementTexts) {
  CheckTables(db, ui);
  // The statements use two spellings of the same default, with and without a space before the
  // quotes. Both are kept apart here because the catalogue preserves the difference.
  const std::string a = " NOT NULL default \"\"";
  const std::string b = " NOT NULL default\"\"";
  struct Case {
    const char* name;
    std::string sql;
  };
  const Case cases[] = {
      {"Nad", "CREATE TABLE Nad ([NRId] INTEGER PRIMARY KEY,[OdpNa] INTEGER" + a + ",[Lst] INTEGER" + a +
                  ",[Temat] varchar(50)" + a + ",[Nadawca] varchar(50)" + a + ",[Body] Text)"},
      {"Lista",
       "CREATE TABLE Lista ([NRId] INTEGER PRIMARY KEY,[Nazwa] varchar(50)" + a + ",[Numer] INTEGER" + a +
           ",[Upr] INTEGER" + a + ",[NrSRV] INTEGER" + a + ",[Opis] varchar(255)" + a +
           ",[LstID] varchar(5)" + a + ",[LstDT] varchar(10)" + a + ",[Pliki] varchar(1)" + a +
           ",[WL] varchar(1)" + a + ",[LstTM] varchar(8)" + a +
           ", [LstSPR] varchar(1) NOT NULL default \"1\", [LstWL] varchar(1) NOT NULL default \"1\")"},
      {"ULUBIONE", "CREATE TABLE ULUBIONE ([NRId] INTEGER PRIMARY KEY,[ID] varchar(50)" + a +
                       ",[R1] varchar(15)" + b + ",[R2] varchar(15)" + b + ",[R3] varchar(15)" + b +
                       ",[R4] varchar(15)" + b + ",[R5] varchar(15)" + b + ")"},
      {"Pobrane", "CREATE TABLE Pobrane ([NRId] INTEGER PRIMARY KEY,[Plik] varchar(50)" + a +
                      ",[Data] varchar(10)" + a + ",[Godz] varchar(10)" + a + ")"},
      {"IDX_Pliki", "CREATE UNIQUE INDEX [IDX_Pliki] ON [Pliki]([Id]  ASC)"},
      {"IDX_Lista", "CREATE UNIQUE INDEX [IDX_Lista] ON [Lista]([NrSRV]  ASC)"},
      {"IDX_Indeks3", "CREATE INDEX [IDX_Indeks3] ON [Indeks]([G1]  ASC)"},
  };
  for (const Case& c : cases) EXPECT_EQ(MasterSql(c.name), c.sql) << c.name;

  const std::string user = MasterSql("API_USER");
  // Only the start and the end of this long text are compared; the test that follows compares it
  // whole with the generated statement.
  const std::string userHead =
      "CREATE TABLE API_USER ([NRId] INTEGER PRIMARY KEY,[GRUPA] INTEGER \"\",[Nazwa] varchar(50) NOT";
  const std::string userTail = ",[R30] varchar(15) NOT NULL default\"\")";
  EXPECT_EQ(user.substr(0, userHead.size()), userHead);
  EXPECT_EQ(user.substr(user.size() - userTail.size()), userTail);
}

TEST_F(SettingsSchema, EveryTableTextIsItsStatementWithoutTheGuard) {
  CheckTables(db, ui);
  for (const TableDesign& table : SettingsStoreTables()) {
    // Added columns are appended to the stored text, so it no longer equals the generated
    // statement.
    if (table.name == "Lista") continue;  // its text gained two columns
    std::string expected = CreateTableStatement(table);
    // Swaps the guarded opening for the plain one that SQLite records, leaving the rest of the
    // statement untouched.
    expected.replace(0, std::string("CREATE TABLE IF NOT EXISTS ").size(), "CREATE TABLE ");
    EXPECT_EQ(MasterSql(std::string(table.name)), expected);
    // Equal column lists show that the AddColumn steps for these tables add nothing to a new
    // store, since the design already includes those columns.
    EXPECT_EQ(Columns(std::string(table.name)), ColumnNames(table));
  }
}

// Flattens the steps into short labels: a table by its name, an added column with a plus sign, an
// index by the name inside its first pair of brackets. A text containing [IDX_Pliki] thus becomes
// IDX_Pliki.
TEST_F(SettingsSchema, StepsRunInTheFixedInterleaving) {
  std::vector<std::string> order;
  for (const SchemaStep& step : SettingsSchemaSteps()) {
    if (step.kind == SchemaStep::Kind::Table) order.push_back(step.table);
    if (step.kind == SchemaStep::Kind::AddColumn) order.push_back("+" + step.column);
    if (step.kind == SchemaStep::Kind::Index)
      order.push_back(
          step.text.substr(step.text.find('[') + 1, step.text.find(']') - step.text.find('[') - 1));
  }
  // Needs at least sixteen steps, as the iterator arithmetic is not checked.
  std::vector<std::string> head(order.begin(), order.begin() + 16);
  EXPECT_EQ(head, (std::vector<std::string>{"Nad", "Pliki", "+NRID", "+Size", "+MD5", "+Del", "IDX_Pliki",
                                            "Lista", "IDX_Lista", "+LstID", "+LstDT", "+LstTM", "+LstSPR",
                                            "+LstWL", "+Pliki", "Pobrane"}));
  // Tables, indexes, four columns for Pliki, six for Lista and two runs of sixteen, 69 in all. One
  // of those runs is checked below: ID and R1 to R15 directly after API_PORTFEL.
  EXPECT_EQ(order.size(), 19u + 8u + 4u + 6u + 16u + 16u);
  EXPECT_EQ(order.back(), "API_USER");
  const auto portfel = std::find(order.begin(), order.end(), "API_PORTFEL");
  ASSERT_NE(portfel, order.end());
  EXPECT_EQ(*(portfel + 1), "+ID");
  EXPECT_EQ(*(portfel + 16), "+R15");
  EXPECT_EQ(*(portfel + 17), "API_PORTFEL_LST");
  for (const SchemaStep& step : SettingsSchemaSteps()) {
    if (step.table == "Pliki" && step.kind == SchemaStep::Kind::AddColumn) {
      // The leading space becomes part of the stored text, which is why the upgraded Pliki shows
      // two spaces between a column name and its type.
      EXPECT_EQ(step.text.substr(0, 2), " v") << step.column;
    }
    if (step.kind == SchemaStep::Kind::AddColumn) {
      EXPECT_EQ(step.text.back(), ';');
    }
  }
}

TEST_F(SettingsSchema, OlderPlikiGainsItsColumnsKeepingRows) {
  // An older table with eight columns. CREATE TABLE IF NOT EXISTS leaves it as it is, so the four
  // missing columns can come only from the AddColumn steps.
  db.Execute(
      "CREATE TABLE Pliki ([Id] INTEGER PRIMARY KEY,[NrSRV] INTEGER NOT NULL default \"\",[GRP] INTEGER NOT "
      "NULL "
      "default \"\",[Nazwa] varchar(50) NOT NULL default \"\",[Rodz] INTEGER NOT NULL default "
      "\"\",[IsFolder] "
      "INTEGER NOT NULL default \"\",[Opis] varchar(255) NOT NULL default \"\",[Data] varchar(10) NOT NULL "
      "default \"\")");
  db.Execute("INSERT INTO Pliki (Nazwa, Data) VALUES ('a.txt', '2020-01-01')");
  CheckTables(db, ui);
  EXPECT_EQ(Columns("Pliki"), (std::vector<std::string>{"Id", "NrSRV", "GRP", "Nazwa", "Rodz", "IsFolder",
                                                        "Opis", "Data", "NRID", "Size", "MD5", "Del"}));
  // Joining with a NULL gives NULL in SQL, so this text also proves that the old row received the
  // empty default in all four new columns.
  EXPECT_EQ(Text("SELECT Nazwa || '|' || Data || '|' || NRID || Size || MD5 || Del || '|' FROM Pliki"),
            "a.txt|2020-01-01||");
  const std::string sql = MasterSql("Pliki");
  // SQLite inserts each added column before the closing parenthesis, after a comma and a space,
  // and the semicolon that ends the step's text is not stored.
  const std::string tail = ", [Del]  varchar(1) NOT NULL default \"\")";
  EXPECT_EQ(sql.substr(sql.size() - tail.size()), tail);
  EXPECT_NE(sql.find(", [NRID]  varchar(32) NOT NULL default \"\", [Size]  varchar(10)"), std::string::npos);
}

TEST_F(SettingsSchema, SecondCheckChangesNothing) {
  CheckTables(db, ui);
  // NrSRV is left at its default, and IDX_Lista is unique on that column, so a second row inserted
  // this way would be refused.
  db.Execute("INSERT INTO Lista (Nazwa) VALUES ('x')");
  // Taken after the insert, so the comparison covers just the second check.
  const std::string before = Snapshot();
  CheckTables(db, ui);
  EXPECT_EQ(Snapshot(), before);
  // The name x, then the two defaults of 1, then an empty Pliki.
  EXPECT_EQ(Text("SELECT Nazwa || LstSPR || LstWL || Pliki FROM Lista"), "x11");
}

TEST_F(SettingsSchema, ReadOnlyStoreStillLogsBothLines) {
  // The file is prepared through a separate writable connection, so the fixture's own one is
  // closed first.
  db.Close();
  { SqlConnection::Open(dir / "settings.db").Execute("CREATE TABLE keep (v)"); }
  SqlOpenOptions readOnly;
  readOnly.readOnly = true;
  db = SqlConnection::Open(dir / "settings.db", readOnly);
  CheckTables(db, ui);
  EXPECT_EQ(ui.LogLines(), (std::vector<std::string>{"Sprawdzam tabele", "Sprawdzilem tabele podstawowe"}));
  // Only the table made above is there: the check could write nothing, yet it returned normally
  // and logged as usual.
  EXPECT_EQ(Text("SELECT count(*) FROM sqlite_master"), "1");
}

}  // namespace
}  // namespace vq
