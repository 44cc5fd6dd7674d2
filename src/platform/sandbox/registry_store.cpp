/*
 * Keeps registry keys, their values and file attributes in SQLite tables behind one connection.
 * Keys form a tree of rows linked by parent id; a path is resolved one part at a time from its
 * hive's row, comparing case-folded names. Public methods take the mutex first and then use the
 * private helpers, which rely on it being held and must not lock it again. Changes that need
 * several statements run in a Transaction that is undone on an early return. Compiled statements
 * are borrowed from a shared list and returned at the end of their scope.
 */
#include "platform/sandbox/registry_store.h"

#include <sqlite3.h>

#include "common/case_fold.h"
#include "common/text.h"

namespace vq::sandbox {

namespace {

// One compiled statement for one call, taken from the store's kept ones (the
// same texts run for every file and value) and given back reset.
class Statement {
 public:
  // Texts are compared by pointer, so they have to be string literals or otherwise outlive the
  // store; equal text at another address merely costs one more compile. A statement leaves the
  // list while in use, so a nested call with the same text gets its own.
  Statement(KeptStatements& kept, sqlite3* db, const char* sql) : kept_(kept), sql_(sql) {
    for (auto it = kept_.begin(); it != kept_.end(); ++it)
      if (it->first == sql) {
        stmt_ = it->second;
        kept_.erase(it);
        return;
      }
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
      // With stmt_ null the binds do nothing and Step reports SQLITE_ERROR, so callers need to
      // check only the result of Step.
      sqlite3_finalize(stmt_);
      stmt_ = nullptr;
    }
  }
  ~Statement() {
    if (stmt_ == nullptr) return;
    // The reset ends a read that stopped at its first row, which would otherwise stay open while
    // the statement waits in the list.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    kept_.emplace_back(sql_, stmt_);
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return stmt_ != nullptr; }
  Statement& Bind(int i, std::int64_t v) {
    if (stmt_) sqlite3_bind_int64(stmt_, i, v);
    return *this;
  }
  Statement& Bind(int i, std::string_view v) {
    // SQLite has to copy the text, because callers bind temporaries such as FoldCase's result,
    // which are gone before Step runs.
    if (stmt_) sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_ERROR; }
  std::int64_t Int(int col) { return sqlite3_column_int64(stmt_, col); }
  std::string Text(int col) {
    // Valid only after Step returned SQLITE_ROW. The byte count is used instead of a terminator,
    // so text with embedded zeros stays whole, and NULL reads as empty.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col))) : std::string();
  }

 private:
  KeptStatements& kept_;
  const char* sql_;
  sqlite3_stmt* stmt_ = nullptr;
};

// The ids 1 and 2 must equal the values of Hive, since lookups start from the enum's number.
// UNIQUE(parent, fold) rules out two sibling keys that differ only in case. The statements run at
// every opening and leave existing tables and rows alone.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS reg_keys(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL,"
    " name TEXT NOT NULL, fold TEXT NOT NULL, UNIQUE(parent, fold));"
    "CREATE TABLE IF NOT EXISTS reg_values(key INTEGER NOT NULL, name TEXT NOT NULL,"
    " fold TEXT NOT NULL, kind INTEGER NOT NULL, text TEXT, num INTEGER, PRIMARY KEY(key, fold));"
    "CREATE TABLE IF NOT EXISTS file_attributes(path TEXT PRIMARY KEY, inode INTEGER NOT NULL,"
    " attrs INTEGER NOT NULL);"
    "INSERT OR IGNORE INTO reg_keys(id, parent, name, fold) VALUES"
    " (1, 0, 'HKEY_LOCAL_MACHINE', 'hkey_local_machine'),"
    " (2, 0, 'HKEY_CURRENT_USER', 'hkey_current_user');";

// Transaction that rolls back unless committed.
class Transaction {
 public:
  explicit Transaction(sqlite3* db) : db_(db) {
    // IMMEDIATE takes the write lock at the start, so another process cannot add the same key
    // between the lookup and the insert of FindOrCreateKey.
    ok_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  ~Transaction() {
    if (ok_ && !done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  bool ok() const { return ok_; }
  bool Commit() {
    done_ = true;
    return sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  }

 private:
  sqlite3* db_;
  bool ok_ = false, done_ = false;
};

}  // namespace

std::vector<std::string> SplitKeyPath(std::string_view key) {
  std::vector<std::string> out;
  for (std::string& part : SplitText(key, '\\'))
    if (!part.empty()) out.push_back(std::move(part));
  return out;
}

RegistryStore::RegistryStore(const std::filesystem::path& file) {
  if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    // SQLite usually hands out a handle even when opening fails, and the destructor does not run
    // after a throwing constructor, so it is closed here.
    sqlite3_close(db_);
    db_ = nullptr;
    throw MachineError("cannot open the machine registry " + file.string());
  }
  // Set before the other statements, so that they wait up to ten seconds for a lock held by
  // another process.
  sqlite3_busy_timeout(db_, 10000);
  Exec("PRAGMA journal_mode=WAL");
  // Like Windows' lazy hive flush: a commit reaches the WAL without a sync, so
  // a run of writes costs none; a killed process loses nothing, only a power
  // cut may drop the latest commits, never the file's consistency.
  Exec("PRAGMA synchronous=NORMAL");
  if (!Exec(kSchema)) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw MachineError("cannot prepare the machine registry " + file.string());
  }
}

RegistryStore::~RegistryStore() {
  // An unfinalized statement would make the close fail and keep the file open.
  for (auto& [sql, statement] : kept_) sqlite3_finalize(statement);
  sqlite3_close(db_);
}

bool RegistryStore::Exec(const char* sql) {
  return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// For "SOFTWARE\Classes" in LocalMachine the search starts at id 1, finds the row with parent 1
// and fold "software", and uses that row's id as the parent for "classes". An empty path gives the
// hive's own id.
std::optional<std::int64_t> RegistryStore::FindKey(Hive hive, std::string_view key) {
  std::int64_t id = static_cast<std::int64_t>(hive);
  for (const std::string& part : SplitKeyPath(key)) {
    Statement st(kept_, db_, "SELECT id FROM reg_keys WHERE parent=? AND fold=?");
    st.Bind(1, id).Bind(2, FoldCase(part));
    if (st.Step() != SQLITE_ROW) return std::nullopt;
    id = st.Int(0);
  }
  return id;
}

// Call it inside a Transaction: when a later part fails, the parts already inserted are then
// rolled back. New keys take the caller's spelling, existing ones keep theirs.
std::optional<std::int64_t> RegistryStore::FindOrCreateKey(Hive hive, std::string_view key) {
  std::int64_t id = static_cast<std::int64_t>(hive);
  for (const std::string& part : SplitKeyPath(key)) {
    const std::string fold = FoldCase(part);
    Statement find(kept_, db_, "SELECT id FROM reg_keys WHERE parent=? AND fold=?");
    find.Bind(1, id).Bind(2, fold);
    if (find.Step() == SQLITE_ROW) {
      id = find.Int(0);
      continue;
    }
    Statement add(kept_, db_, "INSERT INTO reg_keys(parent, name, fold) VALUES(?,?,?)");
    add.Bind(1, id).Bind(2, part).Bind(3, fold);
    if (add.Step() != SQLITE_DONE) return std::nullopt;
    // This id belongs to the connection, not to the statement; the mutex keeps another thread's
    // insert from coming in between.
    id = sqlite3_last_insert_rowid(db_);
  }
  return id;
}

bool RegistryStore::KeyExists(Hive hive, std::string_view key) {
  std::lock_guard lock(mutex_);
  return FindKey(hive, key).has_value();
}

bool RegistryStore::CreateKey(Hive hive, std::string_view key) {
  std::lock_guard lock(mutex_);
  // An existing key also counts as success. A return before Commit lets the destructor roll back.
  Transaction tx(db_);
  if (!tx.ok() || !FindOrCreateKey(hive, key)) return false;
  return tx.Commit();
}

std::optional<RegValue> RegistryStore::ReadValue(Hive hive, std::string_view key, std::string_view name) {
  std::lock_guard lock(mutex_);
  const auto id = FindKey(hive, key);
  if (!id) return std::nullopt;
  Statement st(kept_, db_, "SELECT name, kind, text, num FROM reg_values WHERE key=? AND fold=?");
  st.Bind(1, *id).Bind(2, FoldCase(name));
  if (st.Step() != SQLITE_ROW) return std::nullopt;
  RegValue v;
  v.name = st.Text(0);
  v.kind = st.Int(1) == 1 ? RegKind::Integer : RegKind::String;
  v.text = st.Text(2);
  v.number = st.Int(3);
  return v;
}

bool RegistryStore::WriteValue(Hive hive, std::string_view key, const RegValue& value) {
  std::lock_guard lock(mutex_);
  // Declared before the statements, so it is destroyed after them: on failure they are reset first
  // and the rollback follows.
  Transaction tx(db_);
  if (!tx.ok()) return false;
  const auto id = FindOrCreateKey(hive, key);
  if (!id) return false;
  const std::int64_t kind = value.kind == RegKind::Integer ? 1 : 0;
  const std::string fold = FoldCase(value.name);
  // An update keeps the value's place in the enumeration order, as Windows does.
  Statement upd(kept_, db_, "UPDATE reg_values SET kind=?, text=?, num=? WHERE key=? AND fold=?");
  upd.Bind(1, kind).Bind(2, value.text).Bind(3, value.number).Bind(4, *id).Bind(5, fold);
  if (upd.Step() != SQLITE_DONE) return false;
  // SQLite counts the rows matched, even if the new data equals the old, so zero means that the
  // value does not exist yet. Its row is then added with a rowid after the existing ones, which
  // puts it last in Values.
  if (sqlite3_changes(db_) == 0) {
    Statement ins(kept_, db_, "INSERT INTO reg_values(key, name, fold, kind, text, num) VALUES(?,?,?,?,?,?)");
    ins.Bind(1, *id)
        .Bind(2, value.name)
        .Bind(3, fold)
        .Bind(4, kind)
        .Bind(5, value.text)
        .Bind(6, value.number);
    if (ins.Step() != SQLITE_DONE) return false;
  }
  return tx.Commit();
}

bool RegistryStore::DeleteValue(Hive hive, std::string_view key, std::string_view name) {
  std::lock_guard lock(mutex_);
  const auto id = FindKey(hive, key);
  if (!id) return false;
  Statement st(kept_, db_, "DELETE FROM reg_values WHERE key=? AND fold=?");
  st.Bind(1, *id).Bind(2, FoldCase(name));
  // The count is read only after a successful step, because after a failed one it could still
  // belong to an earlier statement.
  return st.Step() == SQLITE_DONE && sqlite3_changes(db_) > 0;
}

bool RegistryStore::DeleteKey(Hive hive, std::string_view key) {
  std::lock_guard lock(mutex_);
  if (SplitKeyPath(key).empty()) return false;  // a hive itself stays
  Transaction tx(db_);
  if (!tx.ok()) return false;
  const auto id = FindKey(hive, key);
  if (!id) return false;
  // The recursive part gathers the key and its descendants: if 5 has child 8 and 8 has child 9,
  // sub holds 5, 8 and 9. Values go first, because the walk needs the key rows that the second
  // statement removes. Values left behind could also turn up under a new key, since SQLite may
  // reuse a deleted id.
  Statement vals(
      kept_, db_,
      "WITH RECURSIVE sub(id) AS (SELECT ? UNION ALL SELECT k.id FROM reg_keys k JOIN sub ON k.parent=sub.id)"
      " DELETE FROM reg_values WHERE key IN (SELECT id FROM sub)");
  vals.Bind(1, *id);
  if (vals.Step() != SQLITE_DONE) return false;
  Statement keys(
      kept_, db_,
      "WITH RECURSIVE sub(id) AS (SELECT ? UNION ALL SELECT k.id FROM reg_keys k JOIN sub ON k.parent=sub.id)"
      " DELETE FROM reg_keys WHERE id IN (SELECT id FROM sub)");
  keys.Bind(1, *id);
  if (keys.Step() != SQLITE_DONE) return false;
  return tx.Commit();
}

std::vector<std::string> RegistryStore::SubKeys(Hive hive, std::string_view key) {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  const auto id = FindKey(hive, key);
  if (!id) return out;
  // Sorting by fold makes the order case-blind; by name, capitals would come before small letters.
  Statement st(kept_, db_, "SELECT name FROM reg_keys WHERE parent=? ORDER BY fold");
  st.Bind(1, *id);
  while (st.Step() == SQLITE_ROW) out.push_back(st.Text(0));
  return out;
}

std::vector<RegValue> RegistryStore::Values(Hive hive, std::string_view key) {
  std::lock_guard lock(mutex_);
  std::vector<RegValue> out;
  const auto id = FindKey(hive, key);
  if (!id) return out;
  // The rowid follows the order of insertion, and WriteValue's update leaves it unchanged.
  Statement st(kept_, db_, "SELECT name, kind, text, num FROM reg_values WHERE key=? ORDER BY rowid");
  st.Bind(1, *id);
  while (st.Step() == SQLITE_ROW) {
    RegValue v;
    v.name = st.Text(0);
    v.kind = st.Int(1) == 1 ? RegKind::Integer : RegKind::String;
    v.text = st.Text(2);
    v.number = st.Int(3);
    out.push_back(std::move(v));
  }
  return out;
}

// Walks the path itself instead of calling FindKey, because it needs the stored name at each
// level. The hive's name is not part of the result, so an empty path gives an empty text.
std::optional<std::string> RegistryStore::KeyName(Hive hive, std::string_view key) {
  std::lock_guard lock(mutex_);
  std::int64_t id = static_cast<std::int64_t>(hive);
  std::string out;
  for (const std::string& part : SplitKeyPath(key)) {
    Statement st(kept_, db_, "SELECT id, name FROM reg_keys WHERE parent=? AND fold=?");
    st.Bind(1, id).Bind(2, FoldCase(part));
    if (st.Step() != SQLITE_ROW) return std::nullopt;
    id = st.Int(0);
    if (!out.empty()) out += '\\';
    out += st.Text(1);
  }
  return out;
}

std::optional<std::uint32_t> RegistryStore::FileAttributes(const std::string& relPath, std::uint64_t inode) {
  std::lock_guard lock(mutex_);
  Statement st(kept_, db_, "SELECT inode, attrs FROM file_attributes WHERE path=?");
  st.Bind(1, relPath);
  if (st.Step() != SQLITE_ROW) return std::nullopt;
  // A different inode means that another file now has this path. The old row is ignored and stays
  // until it is replaced or forgotten.
  if (static_cast<std::uint64_t>(st.Int(0)) != inode) return std::nullopt;
  return static_cast<std::uint32_t>(st.Int(1));
}

void RegistryStore::SetFileAttributes(const std::string& relPath, std::uint64_t inode, std::uint32_t attrs) {
  std::lock_guard lock(mutex_);
  Statement st(kept_, db_, "INSERT OR REPLACE INTO file_attributes(path, inode, attrs) VALUES(?,?,?)");
  // The inode is stored as a signed number with the same bits; the cast back in FileAttributes
  // restores large values.
  st.Bind(1, relPath).Bind(2, static_cast<std::int64_t>(inode)).Bind(3, static_cast<std::int64_t>(attrs));
  st.Step();
}

void RegistryStore::ForgetFiles(const std::string& relPath) {
  std::lock_guard lock(mutex_);
  // The added slash keeps siblings out: "docs" removes "docs" and "docs/a.txt" but not
  // "docs2/a.txt". Comparing a prefix, unlike LIKE, gives no special meaning to '%' or '_' in file
  // names.
  Statement st(kept_, db_, "DELETE FROM file_attributes WHERE path=?1 OR substr(path, 1, length(?2))=?2");
  st.Bind(1, relPath).Bind(2, relPath + "/");
  st.Step();
}

}  // namespace vq::sandbox
