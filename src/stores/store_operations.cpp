/*
 * Runs single statements for callers that want a yes or no instead of an exception, and holds
 * small schema and LIKE helpers. ExecSql takes a compiled statement from the connection's cache or
 * prepares one, binds and steps it once, and hands it back. ListTables is the exception to the
 * rule: it throws, which makes it usable as a read test.
 */
#include "stores/store_operations.h"

#include <sqlite3.h>

#include <string>

#include "common/text.h"

namespace vq {
namespace {

// A failed bind skips the step, but the reset still runs, so the statement is ready for reuse.
// Only one step is made: a query counts as successful at its first row.
bool BindAndStep(sqlite3_stmt* stmt, std::initializer_list<SqlValue> values) noexcept {
  bool ok = true;
  int index = 1;
  for (const SqlValue& value : values) {
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::nullptr_t>(value)) {
      rc = sqlite3_bind_null(stmt, index);
    } else if (const auto* i = std::get_if<std::int64_t>(&value)) {
      rc = sqlite3_bind_int64(stmt, index, *i);
    } else if (const auto* d = std::get_if<double>(&value)) {
      rc = sqlite3_bind_double(stmt, index, *d);
    } else {
      const std::string& text = *std::get_if<std::string>(&value);
      rc = sqlite3_bind_text(stmt, index, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) ok = false;
    ++index;
  }
  if (ok) {
    const int stepRc = sqlite3_step(stmt);
    ok = stepRc == SQLITE_ROW || stepRc == SQLITE_DONE;
  }
  if (sqlite3_reset(stmt) != SQLITE_OK) ok = false;
  return ok;
}

}  // namespace

// The caller binds beforehand; the values stay bound after the reset.
bool ExecPrepared(SqlStatement& statement) noexcept {
  sqlite3_stmt* stmt = statement.Handle();
  if (stmt == nullptr) return false;
  const int stepRc = sqlite3_step(stmt);
  bool ok = stepRc == SQLITE_ROW || stepRc == SQLITE_DONE;
  if (sqlite3_reset(stmt) != SQLITE_OK) ok = false;
  return ok;
}

bool ExecSql(SqlConnection& store, std::string_view sql) noexcept { return ExecSql(store, sql, {}); }

bool ExecSql(SqlConnection& store, std::string_view sql, std::initializer_list<SqlValue> values) noexcept {
  if (store.Handle() == nullptr) return false;
  // The same texts run for every group: each is compiled once per connection.
  sqlite3_stmt* stmt = store.TakeCached(sql);
  if (stmt == nullptr) {
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(store.Handle(), sql.data(), static_cast<int>(sql.size()), &stmt, &tail) !=
            SQLITE_OK ||
        stmt == nullptr) {
      sqlite3_finalize(stmt);
      return false;
    }
    // Only a text that is one whole statement may be kept for the next run.
    const bool whole = tail == sql.data() + sql.size();
    // "DELETE FROM t;" is whole, but a trailing space leaves a tail, so that text is compiled at
    // each call. Only the first statement of a text runs.
    if (!whole) {
      const bool ok = BindAndStep(stmt, values);
      sqlite3_finalize(stmt);
      return ok;
    }
  }
  const bool ok = BindAndStep(stmt, values);
  store.PutCached(sql, stmt);
  return ok;
}

// The names are dropped, since the read itself is the point.
void ListTables(SqlConnection& store) {
  SqlStatement query(store, "SELECT name FROM sqlite_master WHERE type=\"table\" ORDER BY name;");
  while (query.Step()) {
  }
}

// True only if the column was added; false covers both a column already there and a failure. Names
// are compared in upper case because SQLite ignores their case: "r9" matches "R9".
bool AddMissingColumn(SqlConnection& store, std::string_view table, std::string_view column,
                      std::string_view typeText) noexcept {
  try {
    const std::string wanted = ToUpperAscii(column);
    SqlStatement info(store, "PRAGMA TABLE_INFO(" + std::string(table) + ")");
    int nameColumn = -1;
    for (int i = 0; i < info.ColumnCount(); ++i) {
      if (info.ColumnName(i) == "name") nameColumn = i;
    }
    while (info.Step()) {
      if (nameColumn >= 0 && ToUpperAscii(info.ColumnText(nameColumn)) == wanted) return false;
    }
    return ExecSql(store, "ALTER TABLE " + std::string(table) + " ADD COLUMN [" + std::string(column) + "] " +
                              std::string(typeText));
  } catch (...) {
    return false;
  }
}

// The query must add ESCAPE '\', as SQLite's LIKE has no escape character by default. "50%_a"
// becomes "50\%\_a".
std::string LikeLiteral(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace vq
