/*
 * Exercises the SQLite wrapper against real files in temporary folders: opening with and without a
 * key, binding and reading values, statement reuse, errors, transactions and moves. A connection
 * is opened first, statements are compiled on it, and failures arrive as SqlError with the
 * engine's code. What reached the disk is judged from outside, either from the raw bytes or
 * through a second connection. Transactions roll back on leaving their scope unless committed, and
 * nest inside one another.
 */
#include "stores/sql_connection.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>

#include "temp_folder.h"

namespace vq {
namespace {

std::string ReadBytes(const std::filesystem::path& path) {
  // Binary mode keeps the bytes as they are on platforms that translate line ends.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SqlConnection, PageEncryptionIsLinked) {
  EXPECT_FALSE(CipherVersion().empty());
  EXPECT_FALSE(SqliteVersion().empty());
}

TEST(SqlConnection, BoundValuesReadBackUnchanged) {
  test::TempFolder dir;
  SqlConnection db = SqlConnection::Open(dir / "a.db");
  // Columns without a declared type do not convert values, so each one comes back in the type it
  // was bound with.
  db.Execute("CREATE TABLE t (a, b, c, d, e)");
  const std::string tricky = "x\"; DROP TABLE t; --'";
  // The explicit length is needed because the data begins with a zero byte, at which a C string
  // would end.
  const std::string blob("\0\1\2", 3);
  SqlStatement insert(db, "INSERT INTO t VALUES (?, ?, ?, ?, ?)");
  // The integer does not fit in 32 bits, so a narrowing anywhere on the way in or out would change
  // it.
  insert.BindText(1, tricky).BindInt(2, -9'000'000'000LL).BindDouble(3, 2.5).BindNull(4).BindBlob(5, blob);
  EXPECT_EQ(insert.ParameterCount(), 5);
  insert.Run();
  EXPECT_EQ(db.Changes(), 1);
  EXPECT_EQ(db.LastInsertRowId(), 1);

  SqlStatement empty(db, "INSERT INTO t (a) VALUES (?)");
  empty.BindText(1, "");
  empty.Run();

  SqlStatement select(db, "SELECT a, b, c, d, e FROM t ORDER BY rowid");
  ASSERT_TRUE(select.Step());
  EXPECT_EQ(select.ColumnCount(), 5);
  EXPECT_EQ(select.ColumnName(1), "b");
  EXPECT_EQ(select.ColumnText(0), tricky);
  EXPECT_EQ(select.ColumnInt(1), -9'000'000'000LL);
  EXPECT_DOUBLE_EQ(select.ColumnDouble(2), 2.5);
  EXPECT_TRUE(select.ColumnIsNull(3));
  EXPECT_EQ(select.ColumnBlob(4), blob);
  ASSERT_TRUE(select.Step());
  EXPECT_FALSE(select.ColumnIsNull(0));  // an empty text stays a text
  EXPECT_EQ(select.ColumnText(0), "");
  EXPECT_FALSE(select.Step());
}

TEST(SqlConnection, StatementReusedAfterReset) {
  test::TempFolder dir;
  SqlConnection db = SqlConnection::Open(dir / "a.db");
  db.Execute("CREATE TABLE t (v)");
  SqlStatement insert(db, "INSERT INTO t VALUES (?)");
  for (int i = 0; i < 3; ++i) {
    insert.BindInt(1, i);
    insert.Run();
    // SQLite refuses new bindings on a statement that has been stepped and not reset.
    insert.Reset();
  }
  SqlStatement count(db, "SELECT count(*), sum(v) FROM t");
  ASSERT_TRUE(count.Step());
  EXPECT_EQ(count.ColumnInt(0), 3);
  // The values 0, 1 and 2 add up to 3; a binding that stuck at the first value would give 0.
  EXPECT_EQ(count.ColumnInt(1), 3);
}

// A kept statement comes back as a fresh one: from the first row, nothing
// bound, and two of the same text at once are two statements.
TEST(SqlConnection, KeptStatementStartsFromNothingEachTime) {
  test::TempFolder dir;
  SqlConnection db = SqlConnection::Open(dir / "a.db");
  db.Execute("CREATE TABLE t (v); INSERT INTO t VALUES (1), (2), (3)");
  const char* query = "SELECT v, ?1 FROM t ORDER BY v";
  {
    SqlStatement first = SqlStatement::Kept(db, query);
    // Bound and stepped part of the way on purpose, so that leaving the scope hands back a
    // statement in mid-use.
    first.BindText(1, "bound");
    ASSERT_TRUE(first.Step());
    ASSERT_TRUE(first.Step());  // left on the second row
  }
  SqlStatement again = SqlStatement::Kept(db, query);
  ASSERT_TRUE(again.Step());
  EXPECT_EQ(again.ColumnInt(0), 1);
  // Resetting an SQLite statement does not clear its parameters, so the earlier text would show
  // here if they were not cleared separately.
  EXPECT_TRUE(again.ColumnIsNull(1));
  // The first statement is still in use, so this request for the same text must not receive it.
  SqlStatement alongside = SqlStatement::Kept(db, query);
  alongside.BindInt(1, 7);
  ASSERT_TRUE(alongside.Step());
  EXPECT_EQ(alongside.ColumnInt(0), 1);
  // Moves on to row 2 although the other statement has been stepped in between, and the binding of
  // 7 stays with its own statement.
  ASSERT_TRUE(again.Step());
  EXPECT_EQ(again.ColumnInt(0), 2);
  EXPECT_EQ(alongside.ColumnInt(1), 7);
}

TEST(SqlConnection, ErrorsCarryTheEngineCode) {
  test::TempFolder dir;
  SqlConnection db = SqlConnection::Open(dir / "a.db");
  try {
    // Compilation happens in the constructor, so the error comes before any step.
    SqlStatement bad(db, "SELEC 1");
    FAIL() << "compiled bad SQL";
  } catch (const SqlError& e) {
    EXPECT_EQ(e.code(), SQLITE_ERROR);
    EXPECT_NE(std::string(e.what()).find("syntax error"), std::string::npos);
  }
  db.Execute("CREATE TABLE t (v UNIQUE)");
  db.Execute("INSERT INTO t VALUES (1)");
  SqlStatement dup(db, "INSERT INTO t VALUES (1)");
  try {
    dup.Step();
    FAIL() << "duplicate accepted";
  } catch (const SqlError& e) {
    // This is the primary result code, not the extended one for a unique constraint.
    EXPECT_EQ(e.code(), SQLITE_CONSTRAINT);
  }
  EXPECT_THROW(db.Execute("DROP TABLE missing"), SqlError);
}

TEST(SqlConnection, MissingFileWithoutCreateFails) {
  test::TempFolder dir;
  SqlOpenOptions options;
  options.create = false;
  EXPECT_THROW(SqlConnection::Open(dir / "none.db", options), SqlError);
  // The failed attempt must not leave an empty file behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "none.db"));
}

TEST(SqlConnection, KeyedStoreNeedsItsKey) {
  test::TempFolder dir;
  const auto file = dir / "keyed.db";
  SqlOpenOptions keyed;
  keyed.key = "0123456789ABCDEF0123456789ABCDEF";
  {
    SqlConnection db = SqlConnection::Open(file, keyed);
    db.Execute("CREATE TABLE secret (v); INSERT INTO secret VALUES ('plain-marker-text')");
  }
  const std::string bytes = ReadBytes(file);
  // Every plain SQLite file begins with this text, so its absence shows that the header is
  // encrypted along with the rows.
  EXPECT_EQ(bytes.find("SQLite format 3"), std::string::npos);
  EXPECT_EQ(bytes.find("plain-marker-text"), std::string::npos);

  struct Case {
    std::optional<std::string> key;
    bool opens;
  };
  // No key and an empty key are separate cases, which is why the field is optional.
  const Case cases[] = {{std::nullopt, false}, {"", false}, {"wrong", false}, {keyed.key, true}};
  for (const Case& c : cases) {
    SqlOpenOptions options;
    options.key = c.key;
    if (c.opens) {
      SqlConnection db = SqlConnection::Open(file, options);
      SqlStatement read(db, "SELECT v FROM secret");
      ASSERT_TRUE(read.Step());
      EXPECT_EQ(read.ColumnText(0), "plain-marker-text");
    } else {
      try {
        // No query follows, so the error proves that Open itself reads the file. A wrong key is
        // therefore noticed at once and not at the first statement.
        SqlConnection::Open(file, options);
        FAIL() << "opened with key '" << c.key.value_or("<none>") << "'";
      } catch (const SqlError& e) {
        EXPECT_EQ(e.code(), SQLITE_NOTADB);
      }
    }
  }
}

TEST(SqlConnection, PlainStoreIsPlainOnDisk) {
  test::TempFolder dir;
  {
    SqlConnection db = SqlConnection::Open(dir / "p.db");
    db.Execute("CREATE TABLE t (v)");
  }
  // A result of 0 means that the file starts with the text; searching backwards from position 0
  // looks nowhere else.
  EXPECT_EQ(ReadBytes(dir / "p.db").rfind("SQLite format 3", 0), 0u);
}

TEST(SqlTransaction, RollsBackUnlessCommitted) {
  test::TempFolder dir;
  SqlConnection db = SqlConnection::Open(dir / "a.db");
  db.Execute("CREATE TABLE t (v)");
  {
    // Left without a commit, so the row 1 is undone at the closing brace.
    SqlTransaction tx(db);
    db.Execute("INSERT INTO t VALUES (1)");
  }
  {
    SqlTransaction tx(db, true);
    db.Execute("INSERT INTO t VALUES (2)");
    tx.Commit();
  }
  SqlStatement read(db, "SELECT group_concat(v) FROM t");
  ASSERT_TRUE(read.Step());
  EXPECT_EQ(read.ColumnText(0), "2");
}

// Inside an open transaction a step's transaction is a savepoint: its commit
// leaves the rows to the outer commit, its rollback undoes only its own rows,
// and nothing reaches the file before the outer commit.
TEST(SqlTransaction, InsideAnOpenTransactionItNests) {
  // With the inner part rolled back and the outer one committed, row 2 disappears while 1 and 3
  // remain. Without the outer commit nothing remains, whatever the inner part did.
  struct Case {
    bool innerCommits, outerCommits;
    const char* inFileAfter;
  } cases[] = {
      {true, true, "1,2,3"},
      {false, true, "1,3"},
      {true, false, ""},
      {false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "inner " << c.innerCommits << ", outer " << c.outerCommits);
    test::TempFolder dir;
    SqlConnection db = SqlConnection::Open(dir / "a.db");
    db.Execute("CREATE TABLE t (v)");
    // A second connection sees committed rows only, which makes it the measure of what has reached
    // the file.
    SqlConnection reader = SqlConnection::Open(dir / "a.db");
    const auto inFile = [&reader] {
      // Joining no rows gives NULL, which ifnull turns into an empty text. The statement ends with
      // each call, so no read lock is held when the outer transaction commits.
      SqlStatement read(reader, "SELECT ifnull(group_concat(v), '') FROM t");
      return read.Step() ? read.ColumnText(0) : std::string("?");
    };
    {
      SqlTransaction outer(db);
      db.Execute("INSERT INTO t VALUES (1)");
      {
        SqlTransaction inner(db);
        db.Execute("INSERT INTO t VALUES (2)");
        if (c.innerCommits) inner.Commit();
      }
      // SQLite reports 0 while a transaction is open, so ending the inner one has not ended the
      // outer.
      EXPECT_EQ(sqlite3_get_autocommit(db.Handle()), 0) << "the outer transaction is still open";
      db.Execute("INSERT INTO t VALUES (3)");
      EXPECT_EQ(inFile(), "");
      if (c.outerCommits) outer.Commit();
    }
    EXPECT_EQ(inFile(), c.inFileAfter);
  }
}

TEST(SqlConnection, MovedConnectionKeepsWorking) {
  test::TempFolder dir;
  SqlConnection first = SqlConnection::Open(dir / "a.db");
  SqlConnection second = std::move(first);
  EXPECT_FALSE(first.IsOpen());  // NOLINT(bugprone-use-after-move): moved-from state is defined
  ASSERT_TRUE(second.IsOpen());
  second.Execute("CREATE TABLE t (v)");
  second.Close();
  EXPECT_FALSE(second.IsOpen());
  // A closed connection answers with SqlError, the same type as an engine failure.
  EXPECT_THROW(second.Execute("SELECT 1"), SqlError);
}

}  // namespace
}  // namespace vq
