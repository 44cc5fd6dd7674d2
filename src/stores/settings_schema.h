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

struct ColumnSpec {
  std::string_view name;
  std::string_view type;
  ColumnForm form;
  // For a numbered range (R1 ... R30): name is the prefix, first..last the numbers.
  int first = 0;
  int last = 0;
};

struct IndexSpec {
  std::string_view name;
  bool unique;
  std::string_view table;
  std::string_view column;
};

struct AddedColumnSpec {
  std::string column;
  std::string typeText;  // passed to AddMissingColumn exactly as it is
};

struct TableSpec {
  std::string_view name;
  std::vector<ColumnSpec> columns;
  std::vector<AddedColumnSpec> addedColumns;
  std::vector<IndexSpec> indexes;
  bool indexesBeforeAddedColumns = false;
};

// The tables in the order in which CheckTables creates them.
const std::vector<TableSpec>& SettingsStoreTables();

// The text that follows a declared type for a form.
std::string_view FormText(ColumnForm form);
// "[name] type" + form text.
std::string ColumnDefinition(std::string_view name, std::string_view type, ColumnForm form);
// Column names with ranges expanded, in table order.
std::vector<std::string> ColumnNames(const TableSpec& table);
std::string CreateTableStatement(const TableSpec& table);
std::string CreateIndexStatement(const IndexSpec& index);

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
