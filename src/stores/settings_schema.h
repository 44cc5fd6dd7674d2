#pragma once
// The schema of the settings store "settings.db": every table, column,
// index and column added to older stores, as one table of definitions from
// which the statement texts are built. The texts end up in sqlite_master, so
// they are a persisted format and must not change.
#include <string>
#include <string_view>
#include <vector>

namespace vq {

class SqlConnection;
class UserInterface;

// What follows the declared type in a column definition.
enum class ColumnForm {
  Key,                // " PRIMARY KEY"
  NotNullEmpty,       // " NOT NULL default \"\""
  NotNullEmptyTight,  // " NOT NULL default\"\"" (older tables spell it so)
  Plain,              // nothing
  QuotedEmpty,        // " \"\""
};

struct ColumnDesign {
  std::string_view name;
  std::string_view type;
  ColumnForm form;
  // For a numbered range (R1 ... R30): name is the prefix, first..last the numbers.
  int first = 0;
  int last = 0;
};

struct IndexDesign {
  std::string_view name;
  bool unique;
  std::string_view table;
  std::string_view column;
};

struct AddedColumnDesign {
  std::string column;
  std::string typeText;  // passed to AddMissingColumn exactly as it is
};

struct TableDesign {
  std::string_view name;
  std::vector<ColumnDesign> columns;
  std::vector<AddedColumnDesign> addedColumns;
  std::vector<IndexDesign> indexes;
  bool indexesBeforeAddedColumns = false;
};

// The tables in the order in which CheckTables creates them.
const std::vector<TableDesign>& SettingsStoreTables();

// The text that follows a declared type for a form.
std::string_view FormText(ColumnForm form);
// "[name] type" + form text.
std::string ColumnDefinition(std::string_view name, std::string_view type, ColumnForm form);
// Column names with ranges expanded, in table order.
std::vector<std::string> ColumnNames(const TableDesign& table);
std::string CreateTableStatement(const TableDesign& table);
std::string CreateIndexStatement(const IndexDesign& index);

// Every statement and added column of the check, in the order it runs them
// (for inspection; CheckTables runs the same sequence).
struct SchemaStep {
  enum class Kind { Table, AddColumn, Index } kind;
  std::string table;
  std::string text;    // statement, or the type text of an added column
  std::string column;  // AddColumn only
};
std::vector<SchemaStep> SettingsSchemaSteps();

// Creates whatever is missing and adds the columns older stores lack; logs
// its first and last line whatever happens. Never throws.
void CheckTables(SqlConnection& store, UserInterface& ui);

}  // namespace vq
