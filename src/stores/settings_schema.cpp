/*
 * Holds the design of the settings store as data and turns it into SQL. BuildTables lists the
 * tables, the text builders expand each design into CREATE TABLE and CREATE INDEX statements, and
 * FollowUpSteps orders what comes after a table. Two routes use these parts: SettingsSchemaSteps
 * returns the whole schema as a list of steps, and CheckTables runs the same texts against an open
 * store. Since both take their order from FollowUpSteps, a change to a design or to that order
 * reaches both.
 */
#include "stores/settings_schema.h"

#include <exception>

#include "common/user_interface.h"
#include "stores/store_operations.h"

namespace vq {

namespace {

// One-letter names keep the design rows below short; FormText holds the SQL that each stands for.
constexpr ColumnForm P = ColumnForm::Key;
constexpr ColumnForm A = ColumnForm::NotNullEmpty;
constexpr ColumnForm B = ColumnForm::NotNullEmptyTight;
constexpr ColumnForm T = ColumnForm::Plain;
constexpr ColumnForm G = ColumnForm::QuotedEmpty;

// Columns that older stores lack: type text + the form's text + ";".
std::vector<AddedColumnDesign> Added(std::initializer_list<std::pair<const char*, std::string>> columns) {
  std::vector<AddedColumnDesign> added;
  for (const auto& [column, typeText] : columns) added.push_back({column, typeText});
  return added;
}

// FormA("varchar(5)") gives: varchar(5) NOT NULL default "";. The default matters when a column is
// added to a filled table, because the rows already there need a value that is not NULL.
std::string FormA(std::string_view type) { return std::string(type) + std::string(FormText(A)) + ";"; }
// The same with the tight form, so FormB("varchar(15)") gives: varchar(15) NOT NULL default"";.
std::string FormB(std::string_view type) { return std::string(type) + std::string(FormText(B)) + ";"; }

// Yields sixteen columns, ID and then R1 to R15, for the two tables that use it. Their own column
// lists declare the same names with the same type and form; keep both sides in step, or new and
// upgraded stores will differ.
std::vector<AddedColumnDesign> IdAndFifteenReserved() {
  std::vector<AddedColumnDesign> added{{"ID", FormB("varchar(15)")}};
  for (int i = 1; i <= 15; ++i) added.push_back({"R" + std::to_string(i), FormB("varchar(15)")});
  return added;
}

// The order here is the order in which tables are created and checked. Each design gives the table
// name, its columns, the columns to add to an existing table, and its indexes. In every table the
// first column is the INTEGER primary key. A column with two numbers after its form is a range:
// {"R", "varchar(15)", B, 1, 5} stands for R1 to R5.
std::vector<TableDesign> BuildTables() {
  std::vector<TableDesign> t;
  t.push_back({"Nad",
               {{"NRId", "INTEGER", P},
                {"OdpNa", "INTEGER", A},
                {"Lst", "INTEGER", A},
                {"Temat", "varchar(50)", A},
                {"Nadawca", "varchar(50)", A},
                {"Body", "Text", T}},
               {},
               {}});
  // NRID, Size, MD5 and Del appear twice on purpose: in the column list for a new table, and in
  // the added list for a table that already exists, which CREATE TABLE IF NOT EXISTS leaves
  // untouched. An added column goes to the end of the table, so column positions can differ
  // between stores and code should read by name.
  t.push_back({"Pliki",
               {{"Id", "INTEGER", P},
                {"NrSRV", "INTEGER", A},
                {"GRP", "INTEGER", A},
                {"Nazwa", "varchar(50)", A},
                {"Rodz", "INTEGER", A},
                {"IsFolder", "INTEGER", A},
                {"Opis", "varchar(255)", A},
                {"NRID", "varchar(32)", A},
                {"Size", "varchar(10)", A},
                {"MD5", "varchar(32)", A},
                {"Del", "varchar(1)", A},
                {"Data", "varchar(10)", A}},
               // These four carry a leading blank.
               Added({{"NRID", FormA(" varchar(32)")},
                      {"Size", FormA(" varchar(10)")},
                      {"MD5", FormA(" varchar(32)")},
                      {"Del", FormA(" varchar(1)")}}),
               {{"IDX_Pliki", true, "Pliki", "Id"}}});
  // LstSPR and LstWL are only in the added list, so even a newly created table gets them through
  // that step. Pliki is in both lists with different defaults: empty in a new table, "0" when
  // added to an existing one. The closing true puts the index before the added columns; it is on
  // NrSRV, which the CREATE statement itself declares. That index is unique, so two rows cannot
  // share an NrSRV value, the empty default included.
  t.push_back({"Lista",
               {{"NRId", "INTEGER", P},
                {"Nazwa", "varchar(50)", A},
                {"Numer", "INTEGER", A},
                {"Upr", "INTEGER", A},
                {"NrSRV", "INTEGER", A},
                {"Opis", "varchar(255)", A},
                {"LstID", "varchar(5)", A},
                {"LstDT", "varchar(10)", A},
                {"Pliki", "varchar(1)", A},
                {"WL", "varchar(1)", A},
                {"LstTM", "varchar(8)", A}},
               Added({{"LstID", FormA("varchar(5)")},
                      {"LstDT", FormA("varchar(10)")},
                      {"LstTM", FormA("varchar(8)")},
                      {"LstSPR", "varchar(1) NOT NULL default \"1\";"},
                      {"LstWL", "varchar(1) NOT NULL default \"1\";"},
                      {"Pliki", "varchar(1) NOT NULL default \"0\";"}}),
               {{"IDX_Lista", true, "Lista", "NrSRV"}},
               true});
  t.push_back({"Pobrane",
               {{"NRId", "INTEGER", P},
                {"Plik", "varchar(50)", A},
                {"Data", "varchar(10)", A},
                {"Godz", "varchar(10)", A}},
               {},
               {}});
  // The false makes this a plain index, so several rows may have the same ID.
  t.push_back({"Foto",
               {{"NRId", "INTEGER", P}, {"ID", "varchar(10)", A}, {"MD5", "varchar(255)", A}},
               {},
               {{"IDX_FOTO", false, "Foto", "ID"}}});
  t.push_back({"LstSet",
               {{"NRId", "INTEGER", P}, {"Nazwa", "varchar(10)", A}, {"Wart", "varchar(50)", A}},
               {},
               {{"IDX_LSTSET", false, "LstSet", "Nazwa"}}});
  t.push_back({"FileVer",
               {{"NRId", "INTEGER", P},
                {"Nazwa", "varchar(50)", A},
                {"Wersja", "varchar(32)", A},
                {"MD", "varchar(32)", A},
                {"ZIP", "varchar(50)", A},
                {"Data", "varchar(10)", A},
                {"Godz", "varchar(8)", A}},
               {},
               {{"IDX_FILEVER", false, "FileVer", "Nazwa"}}});
  // G expands to G1 to G7 and R to R1 to R10. The third index names G1, an expanded name, so the
  // range of G must go on starting at 1 for that index to be created.
  t.push_back({"Indeks",
               {{"NRId", "INTEGER", P},
                {"Lp", "INTEGER", A},
                {"GRP", "varchar(100)", A},
                {"PLK", "varchar(100)", A},
                {"FN", "varchar(255)", A},
                {"TCK", "varchar(10)", A},
                {"ZIP", "varchar(20)", A},
                {"OD", "varchar(10)", A},
                {"DO", "varchar(10)", A},
                {"G", "varchar(50)", A, 1, 7},
                {"LA", "varchar(15)", A},
                {"WK", "varchar(15)", A},
                {"DWK", "varchar(15)", A},
                {"CZ", "varchar(20)", A},
                {"DCZ", "varchar(20)", A},
                {"R", "varchar(50)", A, 1, 10}},
               {},
               {{"IDX_Indeks", false, "Indeks", "GRP"},
                {"IDX_Indeks2", false, "Indeks", "Lp"},
                {"IDX_Indeks3", false, "Indeks", "G1"}}});
  // ForEachGroupRow matches columns of this table by name and gives "" for one the answer lacks,
  // so a rename here can show up as empty values instead of an error.
  t.push_back({"LstGrp",
               {{"NRID", "INTEGER", P},
                {"Lp", "varchar(3)", A},
                {"Name", "varchar(50)", A},
                {"ChngDT", "varchar(10)", A},
                {"ChngTI", "varchar(8)", A},
                {"DateZP", "varchar(10)", A},
                {"TimeZP", "varchar(8)", A},
                {"Count", "varchar(10)", A},
                {"G", "varchar(50)", A, 1, 7},
                {"AnFund", "varchar(50)", A},
                {"WL", "INTEGER", A},
                {"NP", "INTEGER", A},
                {"NZ", "INTEGER", A},
                {"NI", "INTEGER", A},
                {"OnSRV", "INTEGER", A}},
               {},
               {}});
  t.push_back({"ULUBIONE",
               {{"NRId", "INTEGER", P}, {"ID", "varchar(50)", A}, {"R", "varchar(15)", B, 1, 5}},
               {},
               {}});
  t.push_back({"API_PROW_LST",
               {{"NRId", "INTEGER", P},
                {"Nazwa", "varchar(50)", A},
                {"Rodzaj", "varchar(50)", A},
                {"R", "varchar(15)", B, 1, 5}},
               {},
               {}});
  t.push_back({"API_PROW",
               {{"NRId", "INTEGER", P},
                {"Numer", "varchar(50)", A},
                {"DO", "varchar(50)", A},
                {"Prow", "varchar(50)", A},
                {"R", "varchar(15)", B, 1, 5}},
               {},
               {}});
  // ID and R1 to R15 are also in the added list, so a table made before these columns existed is
  // brought to the same set of names.
  t.push_back({"API_PORTFEL",
               {{"NRId", "INTEGER", P},
                {"Portfel", "varchar(50)", A},
                {"Walor", "varchar(50)", A},
                {"WalorID", "varchar(10)", A},
                {"Szt", "varchar(50)", A},
                {"Kwota", "varchar(50)", A},
                {"Data", "varchar(50)", A},
                {"Podatek", "varchar(50)", A},
                {"Prowizja", "varchar(50)", A},
                {"Operacja", "varchar(50)", A},
                {"WALUTA", "varchar(50)", A},
                {"WartJ", "varchar(50)", A},
                {"DOKL", "varchar(50)", A},
                {"ID", "varchar(15)", B},
                {"R", "varchar(15)", B, 1, 15}},
               IdAndFifteenReserved(),
               {}});
  // Takes the same sixteen added columns as API_PORTFEL.
  t.push_back({"API_PORTFEL_LST",
               {{"NRId", "INTEGER", P},
                {"Nazwa", "varchar(50)", A},
                {"User", "varchar(10)", A},
                {"DataPrzel", "varchar(50)", A},
                {"Send_Data", "varchar(50)", A},
                {"Send_Value", "varchar(50)", A},
                {"Send", "varchar(50)", A},
                {"Send_Rodz", "varchar(50)", A},
                {"Send_Warunek", "varchar(50)", A},
                {"Send_By", "varchar(50)", A},
                {"Send_Text", "varchar(50)", A},
                {"ID", "varchar(15)", B},
                {"R", "varchar(15)", B, 1, 15}},
               IdAndFifteenReserved(),
               {}});
  // With an empty added list, a table that already exists keeps the columns it has; a column put
  // into this list alone reaches new stores only.
  t.push_back({"API_GRP_LST",
               {{"NRId", "INTEGER", P},
                {"GRP", "varchar(50)", A},
                {"User", "varchar(50)", A},
                {"ID", "varchar(15)", B},
                {"R", "varchar(15)", B, 1, 15}},
               {},
               {}});
  // The last entry expands to thirty columns, R1 to R30, twice as many as in the API tables around
  // it.
  t.push_back({"API_PANEL",
               {{"NRId", "INTEGER", P},
                {"NAZWA", "varchar(50)", A},
                {"USER", "varchar(50)", A},
                {"CB_OUT", "varchar(50)", A},
                {"CB_PRZEBIEG", "varchar(50)", A},
                {"CB_ZA_OKRES", "varchar(50)", A},
                {"DataStart", "varchar(50)", A},
                {"DataStop", "varchar(50)", A},
                {"PanelDat", "varchar(50)", A},
                {"PanelSKL", "varchar(50)", A},
                {"CB_SKL", "varchar(50)", A},
                {"OFE_Zakladka", "varchar(50)", A},
                {"OFE_notStartDT", "varchar(50)", A},
                {"OFE_notStopDT", "varchar(50)", A},
                {"OFE_notOkres", "varchar(50)", A},
                {"OFE_notRodzajWyk", "varchar(50)", A},
                {"OFE_notPrzebieg", "varchar(50)", A},
                {"OFE_kapStartDT", "varchar(50)", A},
                {"OFE_kapStopDT", "varchar(50)", A},
                {"OFE_kapSKl", "varchar(50)", A},
                {"OFE_kapIdx", "varchar(50)", A},
                {"OFE_kapWykres", "varchar(50)", A},
                {"OFE_kapPrzysz", "varchar(50)", A},
                {"OFE_kapDelta", "varchar(50)", A},
                {"OFE_transStartOFE", "varchar(50)", A},
                {"OFE_transSkl", "varchar(50)", A},
                {"OFE_transInxSkl", "varchar(50)", A},
                {"OFE_transStartDT", "varchar(50)", A},
                {"OFE_transStopDT", "varchar(50)", A},
                {"OFE_transRok", "varchar(50)", A},
                {"OFE_transMies", "varchar(50)", A},
                {"OFE_prowTbl", "varchar(50)", A},
                {"OFE_prowSkl", "varchar(50)", A},
                {"OFE_prowIdx", "varchar(50)", A},
                {"OFE_prowStartDT", "varchar(50)", A},
                {"OFE_prowStopDT", "varchar(50)", A},
                {"OFE_prowRozciagnij", "varchar(50)", A},
                {"OFE_zarzRok", "varchar(50)", A},
                {"OFE_zarzOpl", "varchar(50)", A},
                {"OFE_zarzIdx", "varchar(50)", A},
                {"OFE_zarzKap", "varchar(50)", A},
                {"OFE_zarzSkl", "varchar(50)", A},
                {"OFE_zarzRozciagnij", "varchar(50)", A},
                {"OFE_mrOkres", "varchar(50)", A},
                {"OFE_mrRok", "varchar(50)", A},
                {"OFE_mrMies", "varchar(50)", A},
                {"OFE_mrRodz", "varchar(50)", A},
                {"ID", "varchar(15)", B},
                {"R", "varchar(15)", B, 1, 30}},
               {},
               {}});
  t.push_back({"API_PRZEBIEGI",
               {{"NRId", "INTEGER", P},
                {"NAZWA", "varchar(50)", A},
                {"PLIK", "varchar(50)", A},
                {"PANEL", "varchar(20)", A},
                {"GRUBOSC", "varchar(2)", B},
                {"KOLOR", "varchar(15)", B},
                {"SLUPEK", "varchar(15)", B},
                {"RODZ", "varchar(1)", B},
                {"JEDN", "varchar(3)", B},
                {"OPIS", "varchar(255)", B},
                {"ID", "varchar(15)", B},
                {"R", "varchar(15)", B, 1, 15}},
               {},
               {}});
  t.push_back({"API_GRP",
               {{"NRId", "INTEGER", P},
                {"Nazwa", "varchar(50)", A},
                {"Hide", "varchar(1)", A},
                {"UST1", "varchar(10)", A},
                {"UST2", "varchar(10)", B},
                {"ID", "varchar(15)", B},
                {"R", "varchar(15)", B, 1, 15}},
               {},
               {}});
  // GRUPA is the one column with the QuotedEmpty form, which brings neither NOT NULL nor a default
  // clause.
  t.push_back({"API_USER",
               {{"NRId", "INTEGER", P},
                {"GRUPA", "INTEGER", G},
                {"Nazwa", "varchar(50)", A},
                {"Imie", "varchar(20)", A},
                {"Nazw", "varchar(30)", A},
                {"Mail", "varchar(30)", A},
                {"Tel", "varchar(15)", A},
                {"UST1", "varchar(10)", A},
                {"UST2", "varchar(10)", A},
                {"Hide", "varchar(50)", B},
                {"ID", "varchar(15)", B},
                {"R", "varchar(15)", B, 1, 30}},
               {},
               {}});
  return t;
}

}  // namespace

const std::vector<TableDesign>& SettingsStoreTables() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // and later calls cost nothing.
  static const std::vector<TableDesign> tables = BuildTables();
  return tables;
}

std::string_view FormText(ColumnForm form) {
  // Each text starts with its own blank where it needs one, since callers append it straight to
  // the type. The switch has no default, which lets a compiler warn when a new form is left out.
  switch (form) {
    case ColumnForm::Key:
      return " PRIMARY KEY";
    case ColumnForm::NotNullEmpty:
      return " NOT NULL default \"\"";
    case ColumnForm::NotNullEmptyTight:
      // SQL reads this like the form above; only the text of the statement differs, by one blank.
      return " NOT NULL default\"\"";
    case ColumnForm::Plain:
      return "";
    case ColumnForm::QuotedEmpty:
      return " \"\"";
  }
  // Reached only by a value outside the enumeration.
  return "";
}

std::string ColumnDefinition(std::string_view name, std::string_view type, ColumnForm form) {
  // Brackets let a column bear a name that is also an SQL word, such as DO in Indeks. For G1 there
  // the result is: [G1] varchar(50) NOT NULL default "".
  return "[" + std::string(name) + "] " + std::string(type) + std::string(FormText(form));
}

namespace {

// Turns designs into real column names, in declaration order, and hands each name over with the
// design it came from. A range of 1 to 7 named G makes seven calls, G1 to G7, with the same type
// and form.
template <typename Visit>
void ForEachColumn(const TableDesign& table, Visit visit) {
  for (const ColumnDesign& c : table.columns) {
    // Zero marks a single column without a number, so a range cannot begin at 0. A range whose
    // last number is below its first yields no column.
    if (c.first == 0) {
      visit(std::string(c.name), c);
    } else {
      for (int i = c.first; i <= c.last; ++i) visit(std::string(c.name) + std::to_string(i), c);
    }
  }
}

}  // namespace

// Uses the same expansion as CreateTableStatement, so names and order agree with the CREATE text.
// Columns that stand only in the added list, such as LstSPR of Lista, are not among them.
std::vector<std::string> ColumnNames(const TableDesign& table) {
  std::vector<std::string> names;
  ForEachColumn(table, [&](const std::string& name, const ColumnDesign&) { names.push_back(name); });
  return names;
}

std::string CreateTableStatement(const TableDesign& table) {
  // The table name goes in without brackets, so it has to be a plain identifier. IF NOT EXISTS
  // makes a repeated run harmless to existing rows, but it also means a changed column list has no
  // effect on a table already there.
  std::string sql = "CREATE TABLE IF NOT EXISTS " + std::string(table.name) + " (";
  bool first = true;
  ForEachColumn(table, [&](const std::string& name, const ColumnDesign& c) {
    // The comma goes before each column but the first, so none is left before the closing bracket.
    if (!first) sql += ',';
    first = false;
    sql += ColumnDefinition(name, c.type, c.form);
  });
  return sql + ")";
}

std::string CreateIndexStatement(const IndexDesign& index) {
  // For Foto this gives: CREATE INDEX IF NOT EXISTS [IDX_FOTO] ON [Foto]([ID]  ASC);. The
  // existence test looks at the name alone, so an index with a new definition needs a new name,
  // and two tables cannot use one name.
  return std::string("CREATE ") + (index.unique ? "UNIQUE " : "") + "INDEX IF NOT EXISTS [" +
         std::string(index.name) + "] ON [" + std::string(index.table) + "]([" + std::string(index.column) +
         "]  ASC);";
}

namespace {

// The added columns and indexes that follow a table's statement, in order.
std::vector<SchemaStep> FollowUpSteps(const TableDesign& table) {
  const std::string name(table.name);
  std::vector<SchemaStep> columns;
  for (const AddedColumnDesign& a : table.addedColumns)
    columns.push_back({SchemaStep::Kind::AddColumn, name, a.typeText, a.column});
  std::vector<SchemaStep> indexes;
  for (const IndexDesign& index : table.indexes)
    indexes.push_back({SchemaStep::Kind::Index, name, CreateIndexStatement(index), {}});
  // The flag matters only for a table with both added columns and indexes, here Pliki and Lista.
  // By default columns come first, so that an index may refer to a column just added.
  std::vector<SchemaStep>& first = table.indexesBeforeAddedColumns ? indexes : columns;
  std::vector<SchemaStep>& second = table.indexesBeforeAddedColumns ? columns : indexes;
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

}  // namespace

// Lists each table's CREATE step directly before its own follow-up steps, since those need the
// table to exist. It touches no store.
std::vector<SchemaStep> SettingsSchemaSteps() {
  std::vector<SchemaStep> steps;
  for (const TableDesign& table : SettingsStoreTables()) {
    steps.push_back({SchemaStep::Kind::Table, std::string(table.name), CreateTableStatement(table), {}});
    for (SchemaStep& step : FollowUpSteps(table)) steps.push_back(std::move(step));
  }
  return steps;
}

void CheckTables(SqlConnection& store, UserInterface& ui) {
  // The log lines go to the user interface, one before the first table and one after the last,
  // whatever happened in between.
  ui.AddLogLine("Sprawdzam tabele");
  for (const TableDesign& table : SettingsStoreTables()) {
    // ExecSql absorbs every engine failure; what can still throw here is
    // building the texts (memory), which is logged and skipped.
    try {
      // Must precede the follow-up steps of the same table. A failure here does not end the loop:
      // the follow-ups are still tried, then the next table.
      ExecSql(store, CreateTableStatement(table));
    } catch (const std::exception& e) {
      ui.AddLogLine("Nie utworzyłem tabeli " + std::string(table.name) + " : " + e.what());
    }
    // A separate block, so that trouble with the table statement does not skip these steps. An
    // exception inside gives up the remaining steps of this table only.
    try {
      for (const SchemaStep& step : FollowUpSteps(table)) {
        if (step.kind == SchemaStep::Kind::AddColumn) {
          // Added columns cannot go through ExecSql like the rest, as their text is only a type
          // and form, not a whole statement.
          AddMissingColumn(store, step.table, step.column, step.text);
        } else {
          ExecSql(store, step.text);
        }
      }
    } catch (const std::exception&) {
      // Indexes and added columns fail without a log line.
    }
  }
  ui.AddLogLine("Sprawdzilem tabele podstawowe");
}

}  // namespace vq
