/*
 * Runs the SQL helpers against a real SQLite file in a folder made for the test. The fixture opens
 * the store and seeds one row, so a test starts with 'one' under id 1, and rows are read back
 * through Query rather than through the helper under test. The tests cover what counts as success
 * for ExecSql, reuse of kept statements, closing, inserts with one prepared statement, listing
 * tables and adding a column.
 */
#include "stores/store_operations.h"

#include <gtest/gtest.h>

#include <fstream>

#include "temp_folder.h"

namespace vq {
namespace {

class StoreOperations : public ::testing::Test {
 protected:
  void SetUp() override {
    db = SqlConnection::Open(dir / "s.db");
    db.Execute("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT UNIQUE)");
    db.Execute("INSERT INTO t (v) VALUES ('one')");
  }
  std::string Query(const std::string& sql) {
    SqlStatement q(db, sql);
    return q.Step() ? q.ColumnText(0) : "<none>";
  }
  // Must stay above db: members are destroyed in reverse order, so the connection goes first and
  // the folder with its file after it.
  test::TempFolder dir;
  SqlConnection db;
};

TEST_F(StoreOperations, ExecSqlReportsCompletion) {
  struct Case {
    const char* sql;
    bool ok;
    const char* valuesAfter;
  };
  const Case cases[] = {
      {"INSERT INTO t (v) VALUES ('two')", true, "one,two"},
      {"INSERT INTO t (v) VALUES ('one')", false, "one"},  // constraint
      {"INSERT INTO t (v) VALUS ('two')", false, "one"},   // syntax
      {"INSERT INTO missing VALUES (1)", false, "one"},    // no table
      {"SELECT v FROM t", true, "one"},                    // a row counts as success
      {"INSERT INTO t (v) VALUES ('a'); INSERT INTO t (v) VALUES ('b')", true, "a,one"},  // first only
      {"", false, "one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    // Goes back to the seed row, so valuesAfter depends on this case alone; 'two' from the first
    // case is gone before the next one runs.
    db.Execute("DELETE FROM t WHERE v <> 'one'");
    EXPECT_EQ(ExecSql(db, c.sql), c.ok);
    // The inner SELECT sorts the rows so that the joined text has a fixed order: 'one' and 'a'
    // give "a,one".
    EXPECT_EQ(Query("SELECT group_concat(v) FROM (SELECT v FROM t ORDER BY v)"), c.valuesAfter);
  }
}

TEST_F(StoreOperations, ExecSqlBindsValuesAsTyped) {
  // Pasted into the SQL, this text would end the INSERT and empty the table. As a bound value it
  // must come back unchanged from row 2, beside the seed row.
  const std::string typed = "a\"b;c'); DELETE FROM t; --";
  EXPECT_TRUE(ExecSql(db, "INSERT INTO t (v) VALUES (?)", {typed}));
  EXPECT_EQ(Query("SELECT count(*) FROM t"), "2");
  EXPECT_EQ(Query("SELECT v FROM t WHERE id = 2"), typed);
  EXPECT_FALSE(ExecSql(db, "INSERT INTO t (v) VALUES (?)", {std::string("one")}));
}

// The same text runs again on a kept statement: nothing of an earlier run
// (its values, its failure, the schema it was compiled against) carries over.
TEST_F(StoreOperations, ExecSqlRunAgainStartsFromNothing) {
  const char* insert = "INSERT INTO t (v) VALUES (?)";
  EXPECT_TRUE(ExecSql(db, insert, {std::string("x")}));
  EXPECT_FALSE(ExecSql(db, insert, {std::string("x")}));  // constraint
  EXPECT_TRUE(ExecSql(db, insert, {}));                   // unbound: NULL, not "x"
  EXPECT_TRUE(ExecSql(db, insert, {std::string("y")}));
  EXPECT_EQ(Query("SELECT count(*) FROM t WHERE v IS NULL"), "1");
  EXPECT_EQ(Query("SELECT group_concat(v) FROM (SELECT v FROM t WHERE v IS NOT NULL ORDER BY v)"), "one,x,y");
  const char* twoStatements = "INSERT INTO t (v) VALUES ('c'); INSERT INTO t (v) VALUES ('d')";
  EXPECT_TRUE(ExecSql(db, twoStatements));
  EXPECT_FALSE(ExecSql(db, twoStatements));  // still the first only: 'c' is taken
  EXPECT_EQ(Query("SELECT count(*) FROM t WHERE v = 'd'"), "0");
  // The new table has another set of columns, so the statement kept for insert no longer fits the
  // schema and has to be compiled again. w then takes its default, and "z" reads back as "znew".
  db.Execute("DROP TABLE t; CREATE TABLE t (v TEXT, w TEXT DEFAULT 'new')");
  EXPECT_TRUE(ExecSql(db, insert, {std::string("z")}));
  EXPECT_EQ(Query("SELECT v || w FROM t"), "znew");
}

// Kept statements must not keep the file open once the store is closed.
TEST_F(StoreOperations, CloseLeavesNoHandleOnTheFile) {
  // On Linux each entry here is a symlink from an open descriptor of this process to its file, so
  // counting links to the store counts its open handles.
  const std::filesystem::path fds = "/proc/self/fd";
  if (!std::filesystem::is_directory(fds)) GTEST_SKIP() << "no descriptor listing on this system";
  // The descriptor links hold resolved paths and are compared as whole paths, so symlinks in the
  // temporary path must be resolved first.
  const auto store = std::filesystem::canonical(dir / "s.db");
  const auto openOnStore = [&] {
    int n = 0;
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator(fds, ec)) {
      // A link that cannot be read gives an empty path instead of an exception, and that does not
      // equal the store.
      std::error_code linkEc;
      if (std::filesystem::read_symlink(fd.path(), linkEc) == store) ++n;
    }
    return n;
  };
  EXPECT_TRUE(ExecSql(db, "INSERT INTO t (v) VALUES (?)", {std::string("x")}));
  EXPECT_TRUE(ExecSql(db, "SELECT v FROM t"));
  {
    // Left on its row, not run to its end, and out of scope before Close, so closing also has to
    // deal with a statement last used halfway.
    SqlStatement kept = SqlStatement::Kept(db, "SELECT count(*) FROM t");
    EXPECT_TRUE(kept.Step());
  }
  // Under Wine the host's listing is visible but names no file of the store.
  if (openOnStore() == 0) GTEST_SKIP() << "the descriptor listing does not show the store's file";
  db.Close();
  EXPECT_EQ(openOnStore(), 0);
}

TEST_F(StoreOperations, ExecSqlOnClosedStoreIsFalse) {
  db.Close();
  EXPECT_FALSE(ExecSql(db, "SELECT 1"));
}

TEST_F(StoreOperations, PreparedBulkPathBehavesRowByRow) {
  // One compiled statement serves three rows. 'one' clashes with the seed row, and 'y' after it
  // must still go in, so a failed row may not spoil the statement for the next.
  SqlStatement insert(db, "INSERT INTO t (v) VALUES (?)");
  std::vector<bool> results;
  for (const char* v : {"x", "one", "y"}) {
    insert.BindText(1, v);
    results.push_back(ExecPrepared(insert));
  }
  EXPECT_EQ(results, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(Query("SELECT group_concat(v) FROM (SELECT v FROM t ORDER BY v)"), "one,x,y");
}

TEST_F(StoreOperations, ListTablesProvesReadability) {
  EXPECT_NO_THROW(ListTables(db));
  {
    // These bytes lack the SQLite header, so the file is no database. The inner scope closes the
    // stream, which writes the bytes out before the file is opened below.
    std::ofstream junk(dir / "junk.db", std::ios::binary);
    junk << std::string(4096, 'Z');
  }
  SqlOpenOptions lazy;
  // With the proof at opening turned off, the junk file opens without an error and ListTables is
  // the first to raise it.
  lazy.proveReadable = false;
  SqlConnection junk = SqlConnection::Open(dir / "junk.db", lazy);
  EXPECT_THROW(ListTables(junk), SqlError);
  // SQLite takes a new or zero-length file for an empty database, so having no tables is a result
  // and not an error.
  SqlConnection empty = SqlConnection::Open(dir / "empty.db", lazy);
  EXPECT_NO_THROW(ListTables(empty));
}

TEST_F(StoreOperations, AddMissingColumnAppendsOnlyWhenAbsent) {
  // The closing semicolon of the definition must not reach the schema, while its leading space
  // does: the SQL checked below has two spaces after [Extra].
  EXPECT_TRUE(AddMissingColumn(db, "t", "Extra", " varchar(1) NOT NULL default \"\";"));
  // SQLite compares column names without regard to case, so EXTRA and ID are found as Extra and
  // id.
  EXPECT_FALSE(AddMissingColumn(db, "t", "EXTRA", "INTEGER;"));
  EXPECT_FALSE(AddMissingColumn(db, "t", "ID", "INTEGER;"));
  EXPECT_FALSE(AddMissingColumn(db, "missing", "c", "INTEGER;"));
  EXPECT_EQ(
      Query("SELECT sql FROM sqlite_master WHERE name = 't'"),
      "CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT UNIQUE, [Extra]  varchar(1) NOT NULL default \"\")");
  // The row is older than the column and reads its default. A NULL would turn the whole
  // concatenation into NULL, so "<>" tells the two apart.
  EXPECT_EQ(Query("SELECT '<' || Extra || '>' FROM t"), "<>");
  EXPECT_EQ(Query("SELECT count(*) FROM sqlite_master WHERE name = 'missing'"), "0");
}

}  // namespace
}  // namespace vq
