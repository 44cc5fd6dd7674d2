/*
 * Wraps the engine's handles so that each is released once and failures surface as SqlError. A
 * connection owns the database handle and a cache of idle compiled statements; a statement made by
 * Kept leaves that cache while in use and goes back when it is released, whereas others are
 * finalized. Statements are bound, stepped, read and reset before they are bound again.
 * Transactions run as plain SQL texts on the connection and turn into savepoints when one is
 * already open.
 */
#include "stores/sql_connection.h"

// sqlite3_key() is only declared when the codec is announced.
#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/host_file.h"

namespace vq {

namespace {

// The engine's message buffer is overwritten by later calls; SqlError copies it before unwinding
// closes the handle. A null handle, as after a failed allocation, falls back to the general text
// for the code.
[[noreturn]] void Throw(sqlite3* db, int rc) {
  const char* message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  throw SqlError(rc, message != nullptr ? message : "SQL error");
}

}  // namespace

struct SqlConnection::StatementCache {
  // Texts built with values (ALTER TABLE ...) would only grow it.
  static constexpr std::size_t kMaxStatements = 64;
  std::mutex mutex;
  // Holds idle statements only, keyed by their exact text. When it is full nothing is evicted:
  // with 64 idle, a further one is finalized on return.
  std::unordered_map<std::string, sqlite3_stmt*> statements;
};

SqlConnection::SqlConnection(sqlite3* db) : db_(db), cache_(std::make_unique<StatementCache>()) {}

SqlConnection::SqlConnection() noexcept = default;

// Cached statements belong to the handle, so both move together. A Kept statement still points at
// the old object, whose PutCached then finalizes it for want of a cache.
SqlConnection::SqlConnection(SqlConnection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), cache_(std::move(other.cache_)) {}

SqlConnection::~SqlConnection() { Close(); }

SqlConnection& SqlConnection::operator=(SqlConnection&& other) noexcept {
  if (this != &other) {
    Close();
    db_ = std::exchange(other.db_, nullptr);
    cache_ = std::move(other.cache_);
  }
  return *this;
}

sqlite3_stmt* SqlConnection::TakeCached(std::string_view sql) noexcept {
  if (!cache_) return nullptr;
  std::lock_guard lock(cache_->mutex);
  try {
    const auto it = cache_->statements.find(std::string(sql));
    if (it == cache_->statements.end()) return nullptr;
    sqlite3_stmt* statement = it->second;
    // Taking the entry out makes the caller its owner. A second request for the same text
    // meanwhile gets nullptr and compiles its own.
    cache_->statements.erase(it);
    return statement;
  } catch (...) {
    return nullptr;
  }
}

void SqlConnection::PutCached(std::string_view sql, sqlite3_stmt* statement) noexcept {
  if (statement == nullptr) return;
  // A reset keeps bound values, so they are cleared here or the next user of the text would
  // inherit them.
  sqlite3_clear_bindings(statement);
  if (cache_ && db_ != nullptr) {
    std::lock_guard lock(cache_->mutex);
    try {
      // The insertion fails if the text is already cached, as when two copies were in use at once;
      // the later one to return is then finalized below.
      if (cache_->statements.size() < StatementCache::kMaxStatements &&
          cache_->statements.emplace(std::string(sql), statement).second)
        return;
    } catch (...) {
    }
  }
  sqlite3_finalize(statement);
}

void SqlConnection::DropCache() noexcept {
  if (!cache_) return;
  std::lock_guard lock(cache_->mutex);
  for (auto& [sql, statement] : cache_->statements) sqlite3_finalize(statement);
  cache_->statements.clear();
}

SqlConnection SqlConnection::Open(const std::filesystem::path& hostPath, const SqlOpenOptions& options) {
  int flags = SQLITE_OPEN_FULLMUTEX;
  if (options.readOnly) {
    flags |= SQLITE_OPEN_READONLY;
  } else {
    flags |= SQLITE_OPEN_READWRITE;
    if (options.create) flags |= SQLITE_OPEN_CREATE;
  }
  sqlite3* raw = nullptr;
  // A failed open usually still yields a handle, which holds the message and has to be closed.
  const int rc = sqlite3_open_v2(Utf8HostPath(hostPath).c_str(), &raw, flags, nullptr);
  SqlConnection connection(raw);  // closes on every exit below
  if (rc != SQLITE_OK) Throw(raw, rc);
  // Keeps code() to primary result codes, so a caller can compare it with SQLITE_BUSY directly.
  sqlite3_extended_result_codes(raw, 0);
  // The key has to be set before the first page is read; this call does not itself check it
  // against the file.
  if (options.key && !options.key->empty()) {
    const int keyRc = sqlite3_key(raw, options.key->data(), static_cast<int>(options.key->size()));
    if (keyRc != SQLITE_OK) Throw(raw, keyRc);
  }
  // Set before the proof so that its read waits for a lock too. With 0 a locked store fails at
  // once.
  if (options.busyTimeoutMs > 0) connection.SetBusyTimeout(options.busyTimeoutMs);
  if (options.proveReadable) {
    SqlStatement proof(connection, "SELECT count(*) FROM sqlite_master");
    proof.Step();
  }
  return connection;
}

void SqlConnection::Close() noexcept {
  // A statement left unfinalized would keep the file open past the close.
  DropCache();
  if (db_ != nullptr) {
    // If a SqlStatement is still alive, this form of close succeeds and the engine frees the
    // handle once that statement is finalized.
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

void SqlConnection::Execute(std::string_view sql) {
  if (db_ == nullptr) throw SqlError(SQLITE_MISUSE, "store is not open");
  // The engine needs a terminated text, which a view does not promise. Execution stops at the
  // first failing statement; those before it keep their effect.
  const std::string text(sql);
  char* error = nullptr;
  const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    const std::string message = error != nullptr ? error : sqlite3_errstr(rc);
    sqlite3_free(error);
    throw SqlError(rc, message);
  }
}

void SqlConnection::SetBusyTimeout(int milliseconds) {
  if (db_ != nullptr) sqlite3_busy_timeout(db_, milliseconds);
}

std::int64_t SqlConnection::LastInsertRowId() const {
  return db_ != nullptr ? sqlite3_last_insert_rowid(db_) : 0;
}

int SqlConnection::Changes() const { return db_ != nullptr ? sqlite3_changes(db_) : 0; }

std::string SqlConnection::ErrorMessage() const {
  return db_ != nullptr ? sqlite3_errmsg(db_) : std::string("store is not open");
}

SqlStatement::SqlStatement(SqlConnection& connection, std::string_view sql) : db_(connection.Handle()) {
  if (db_ == nullptr) throw SqlError(SQLITE_MISUSE, "store is not open");
  const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
  if (rc != SQLITE_OK) {
    // A constructor that throws gets no destructor call, so the cleanup is done here.
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    Throw(db_, rc);
  }
  // An empty text or one of comments alone compiles without error but yields no statement.
  if (stmt_ == nullptr) throw SqlError(SQLITE_MISUSE, "no statement in the text");
}

SqlStatement SqlStatement::Kept(SqlConnection& connection, std::string_view sql) {
  sqlite3_stmt* kept = connection.TakeCached(sql);
  SqlStatement statement =
      kept != nullptr ? SqlStatement(connection.Handle(), kept) : SqlStatement(connection, sql);
  statement.keptBy_ = &connection;
  statement.keptSql_ = std::string(sql);
  return statement;
}

void SqlStatement::Release() noexcept {
  if (stmt_ != nullptr && keptBy_ != nullptr) {
    // Reset ends a half-read query, which would otherwise hold its read lock while idle in the
    // cache.
    sqlite3_reset(stmt_);
    keptBy_->PutCached(keptSql_, stmt_);
  } else {
    sqlite3_finalize(stmt_);
  }
  stmt_ = nullptr;
  keptBy_ = nullptr;
}

SqlStatement::~SqlStatement() { Release(); }

SqlStatement& SqlStatement::operator=(SqlStatement&& other) noexcept {
  if (this != &other) {
    Release();
    db_ = other.db_;
    stmt_ = std::exchange(other.stmt_, nullptr);
    keptBy_ = std::exchange(other.keptBy_, nullptr);
    keptSql_ = std::move(other.keptSql_);
  }
  return *this;
}

void SqlStatement::Check(int rc) const {
  if (rc != SQLITE_OK) Throw(db_, rc);
}

// The engine copies the bytes during the call, so the view may refer to a temporary.
SqlStatement& SqlStatement::BindText(int index, std::string_view text) {
  // A zero-length text still binds as '' and not as NULL.
  Check(sqlite3_bind_text(stmt_, index, text.empty() ? "" : text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT));
  return *this;
}

SqlStatement& SqlStatement::BindInt(int index, std::int64_t value) {
  Check(sqlite3_bind_int64(stmt_, index, value));
  return *this;
}

SqlStatement& SqlStatement::BindDouble(int index, double value) {
  Check(sqlite3_bind_double(stmt_, index, value));
  return *this;
}

SqlStatement& SqlStatement::BindBlob(int index, std::string_view bytes) {
  Check(sqlite3_bind_blob(stmt_, index, bytes.empty() ? "" : bytes.data(), static_cast<int>(bytes.size()),
                          SQLITE_TRANSIENT));
  return *this;
}

SqlStatement& SqlStatement::BindNull(int index) {
  Check(sqlite3_bind_null(stmt_, index));
  return *this;
}

int SqlStatement::ParameterCount() const { return sqlite3_bind_parameter_count(stmt_); }

bool SqlStatement::Step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // The legacy step interface reports only SQLITE_ERROR; reset gives the real code.
  const int resetRc = sqlite3_reset(stmt_);
  Throw(db_, resetRc != SQLITE_OK ? resetRc : rc);
}

void SqlStatement::Run() {
  while (Step()) {
  }
}

// Bound values survive. The returned code only repeats an error that Step has already thrown.
void SqlStatement::Reset() noexcept { sqlite3_reset(stmt_); }
void SqlStatement::ClearBindings() noexcept { sqlite3_clear_bindings(stmt_); }

int SqlStatement::ColumnCount() const { return sqlite3_column_count(stmt_); }

std::string SqlStatement::ColumnName(int column) const {
  const char* name = sqlite3_column_name(stmt_, column);
  return name != nullptr ? name : "";
}

bool SqlStatement::ColumnIsNull(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

// NULL and '' both come back empty; ColumnIsNull tells them apart. The length is asked for after
// the text, because the conversion to text can change it, and it keeps embedded zero bytes.
std::string SqlStatement::ColumnText(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  if (text == nullptr) return {};
  return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::int64_t SqlStatement::ColumnInt(int column) const { return sqlite3_column_int64(stmt_, column); }
double SqlStatement::ColumnDouble(int column) const { return sqlite3_column_double(stmt_, column); }

std::string SqlStatement::ColumnBlob(int column) const {
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
  if (bytes == nullptr) return {};
  return std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

// Autocommit is off exactly while a transaction is open. Nested savepoints share one name and the
// engine picks the newest, so they must end in reverse order, as scopes do. `immediate` takes the
// write lock at once and has no effect when nested.
SqlTransaction::SqlTransaction(SqlConnection& connection, bool immediate)
    : connection_(connection),
      nested_(connection.Handle() != nullptr && sqlite3_get_autocommit(connection.Handle()) == 0) {
  if (nested_) {
    connection_.Execute("SAVEPOINT vq_step");
  } else {
    connection_.Execute(immediate ? "BEGIN IMMEDIATE" : "BEGIN");
  }
}

SqlTransaction::~SqlTransaction() {
  if (!active_) return;
  try {
    if (nested_) {
      connection_.Execute("ROLLBACK TO vq_step");
      // Rolling back to a savepoint leaves it on the stack; the release removes it.
      connection_.Execute("RELEASE vq_step");
    } else {
      connection_.Execute("ROLLBACK");
    }
  } catch (...) {
    // The engine may already have rolled back (after a failed COMMIT, say).
  }
}

void SqlTransaction::Commit() {
  connection_.Execute(nested_ ? "RELEASE vq_step" : "COMMIT");
  // Cleared only after success, so a COMMIT that fails, for instance on a busy store, is rolled
  // back by the destructor.
  active_ = false;
}

// More values than the statement has parameters throws SqlError; parameters left over keep what
// they had.
void BindAll(SqlStatement& statement, std::initializer_list<SqlValue> values) {
  int index = 1;
  for (const SqlValue& value : values) {
    if (std::holds_alternative<std::nullptr_t>(value)) {
      statement.BindNull(index);
    } else if (const auto* i = std::get_if<std::int64_t>(&value)) {
      statement.BindInt(index, *i);
    } else if (const auto* d = std::get_if<double>(&value)) {
      statement.BindDouble(index, *d);
    } else {
      statement.BindText(index, std::get<std::string>(value));
    }
    ++index;
  }
}

std::string SqliteVersion() { return sqlite3_libversion(); }

std::string CipherVersion() {
  try {
    SqlConnection memory = SqlConnection::Open(":memory:", {});
    SqlStatement query(memory, "PRAGMA cipher_version");
    return query.Step() ? query.ColumnText(0) : std::string();
  } catch (const SqlError&) {
    return {};
  }
}

}  // namespace vq
