#pragma once
// The small store operations every caller shares: run one statement while
// absorbing every failure, prove a store readable, add a missing column.
#include <initializer_list>
#include <string>
#include <string_view>

#include "stores/sql_connection.h"

namespace vq {

// Compiles the first statement of the text, steps it once, resets and
// releases it. True when it ran to completion; never throws, never logs.
bool ExecSql(SqlConnection& store, std::string_view sql) noexcept;
// The same with values bound to parameters 1, 2, ... in order.
bool ExecSql(SqlConnection& store, std::string_view sql, std::initializer_list<SqlValue> values) noexcept;
// The bulk form: one step and a reset of an already compiled statement whose
// parameters the caller has bound; same result rules as ExecSql.
bool ExecPrepared(SqlStatement& statement) noexcept;

// Steps the list of table names to the end; throws SqlError when the store
// cannot be read (not a database, a key is needed, a damaged file).
void ListTables(SqlConnection& store);

// Appends "[column] typeText" to the table unless a column of that name
// (ASCII letters compared without case) exists. The type text is kept as
// given, a leading blank or final ";" included. Never throws; true when the
// column was added.
bool AddMissingColumn(SqlConnection& store, std::string_view table, std::string_view column,
                      std::string_view typeText) noexcept;

// A text for a bound LIKE pattern with ESCAPE '\\': "%", "_" and "\\" stand for themselves.
std::string LikeLiteral(std::string_view text);

}  // namespace vq
