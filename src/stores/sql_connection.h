#pragma once
// Thin RAII wrapper over the SQLite C API of SQLCipher, the only SQLite in the
// process. Values that come from the service, the user or a store are always
// bound as parameters, never spliced into statement text.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace vq {

// A failure reported by the SQL engine; code() is the SQLite result code.
class SqlError : public std::runtime_error {
 public:
  SqlError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

struct SqlOpenOptions {
  bool create = true;     // create the file when it is missing
  bool readOnly = false;  // open read-only (implies no create)
  // Text key for page encryption. Nothing or an empty text opens a plain file.
  std::optional<std::string> key;
  // Prove the store can be read (a wrong key only shows at the first read).
  bool proveReadable = true;
  int busyTimeoutMs = 0;  // wait this long for a lock held by another connection
};

class SqlConnection {
 public:
  SqlConnection() noexcept;
  ~SqlConnection();
  SqlConnection(SqlConnection&& other) noexcept;
  SqlConnection& operator=(SqlConnection&& other) noexcept;
  SqlConnection(const SqlConnection&) = delete;
  SqlConnection& operator=(const SqlConnection&) = delete;

  // Opens a host file. Throws SqlError; on a failure nothing stays open.
  static SqlConnection Open(const std::filesystem::path& hostPath, const SqlOpenOptions& options = {});

  bool IsOpen() const { return db_ != nullptr; }
  void Close() noexcept;

  // Runs one or more statements without parameters; throws SqlError.
  void Execute(std::string_view sql);
  void SetBusyTimeout(int milliseconds);

  std::int64_t LastInsertRowId() const;
  int Changes() const;
  std::string ErrorMessage() const;

  sqlite3* Handle() const { return db_; }

  // Compiled statements kept for texts run again and again: TakeCached hands
  // out the one kept for `sql` (nullptr when none is), PutCached keeps a reset
  // statement for the next run or finalizes it. A statement in use is out of
  // the cache, so two threads never share one. Close finalizes them all.
  sqlite3_stmt* TakeCached(std::string_view sql) noexcept;
  void PutCached(std::string_view sql, sqlite3_stmt* statement) noexcept;

 private:
  struct StatementCache;
  explicit SqlConnection(sqlite3* db);
  void DropCache() noexcept;
  sqlite3* db_ = nullptr;
  std::unique_ptr<StatementCache> cache_;
};

class SqlStatement {
 public:
  // Compiles the first statement of the text; throws SqlError.
  SqlStatement(SqlConnection& connection, std::string_view sql);
  // The same, for a text run again and again: the compiled statement is kept
  // on the connection (which must outlive it) and given back reset.
  static SqlStatement Kept(SqlConnection& connection, std::string_view sql);
  ~SqlStatement();
  SqlStatement(SqlStatement&& other) noexcept
      : db_(other.db_),
        stmt_(std::exchange(other.stmt_, nullptr)),
        keptBy_(std::exchange(other.keptBy_, nullptr)),
        keptSql_(std::move(other.keptSql_)) {}
  SqlStatement& operator=(SqlStatement&& other) noexcept;
  SqlStatement(const SqlStatement&) = delete;
  SqlStatement& operator=(const SqlStatement&) = delete;

  // Parameters are numbered from 1.
  SqlStatement& BindText(int index, std::string_view text);
  SqlStatement& BindInt(int index, std::int64_t value);
  SqlStatement& BindDouble(int index, double value);
  SqlStatement& BindBlob(int index, std::string_view bytes);
  SqlStatement& BindNull(int index);
  int ParameterCount() const;

  // True while a row is available, false when done; throws SqlError.
  bool Step();
  // Steps until done, for statements that return no rows.
  void Run();
  void Reset() noexcept;
  void ClearBindings() noexcept;

  // Columns are numbered from 0.
  int ColumnCount() const;
  std::string ColumnName(int column) const;
  bool ColumnIsNull(int column) const;
  std::string ColumnText(int column) const;
  std::int64_t ColumnInt(int column) const;
  double ColumnDouble(int column) const;
  std::string ColumnBlob(int column) const;

  sqlite3_stmt* Handle() const { return stmt_; }

 private:
  SqlStatement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  void Check(int rc) const;
  void Release() noexcept;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  SqlConnection* keptBy_ = nullptr;
  std::string keptSql_;
};

// BEGIN on construction, ROLLBACK on destruction unless committed. Inside a
// transaction already open on the connection it is a savepoint of it: Commit
// keeps its statements for the outer commit, and the rollback undoes only
// its own.
class SqlTransaction {
 public:
  explicit SqlTransaction(SqlConnection& connection, bool immediate = false);
  ~SqlTransaction();
  SqlTransaction(const SqlTransaction&) = delete;
  SqlTransaction& operator=(const SqlTransaction&) = delete;

  void Commit();  // throws SqlError; afterwards the destructor does nothing

 private:
  SqlConnection& connection_;
  bool nested_ = false;
  bool active_ = true;
};

// A parameter value for the statement helpers.
using SqlValue = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

// Binds values to parameters 1, 2, ... in order.
void BindAll(SqlStatement& statement, std::initializer_list<SqlValue> values);

// The engine's version texts; the cipher version is empty when page
// encryption is missing (a plain SQLite was linked by mistake).
std::string SqliteVersion();
std::string CipherVersion();

}  // namespace vq
