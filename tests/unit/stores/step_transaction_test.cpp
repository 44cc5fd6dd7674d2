#include "stores/step_transaction.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <stdexcept>

#include "recording_ui.h"
#include "stores/store_operations.h"
#include "temp_folder.h"

namespace vq {
namespace {

int CommittedCount(const std::filesystem::path& file) {
  SqlConnection other = SqlConnection::Open(file);
  SqlStatement count(other, "SELECT count(*) FROM t");
  count.Step();
  return static_cast<int>(count.ColumnInt(0));
}

class StepTransactionTest : public ::testing::Test {
 protected:
  StepTransactionTest() : db_(SqlConnection::Open(dir_ / "s.db")) { db_.Execute("CREATE TABLE t (a)"); }
  bool InTransaction() { return sqlite3_get_autocommit(db_.Handle()) == 0; }

  test::ClosingFlagGuard closing_;
  test::TempFolder dir_;
  SqlConnection db_;
  test::RecordingUserInterface ui_;
};

// A step that fails half-way keeps the rows it wrote before the failure,
// committed, as statements run one by one would have.
TEST_F(StepTransactionTest, AFailureHalfWayKeepsTheRowsBeforeIt) {
  try {
    StepTransaction transaction(db_, nullptr);
    for (int i = 0; i < 5; ++i) {
      if (i == 3) throw std::runtime_error("store failed");
      ExecSql(db_, "INSERT INTO t VALUES (?)", {std::int64_t{i}});
    }
    transaction.Commit();
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(InTransaction());
  EXPECT_EQ(CommittedCount(dir_ / "s.db"), 3);
}

// A commit the engine refuses (a deferred constraint) leaves no transaction
// open for later steps to extend, and says so.
TEST_F(StepTransactionTest, ARefusedCommitLeavesNoTransactionOpen) {
  db_.Execute(
      "PRAGMA foreign_keys = ON; CREATE TABLE p (id PRIMARY KEY);"
      "CREATE TABLE c (x REFERENCES p(id) DEFERRABLE INITIALLY DEFERRED)");
  {
    StepTransaction transaction(db_, nullptr);
    ExecSql(db_, "INSERT INTO c VALUES (7)");
    EXPECT_THROW(transaction.Commit(), SqlError);
    EXPECT_FALSE(InTransaction());
  }
  ExecSql(db_, "INSERT INTO t VALUES (1)");
  EXPECT_EQ(CommittedCount(dir_ / "s.db"), 1);
}

// A store that cannot begin a transaction is written as without one; the
// engine having rolled back by itself leaves nothing to commit.
TEST_F(StepTransactionTest, NoTransactionToBeginOrToCommit) {
  SqlConnection closed;
  EXPECT_NO_THROW({
    StepTransaction transaction(closed, nullptr);
    transaction.Commit();
  });
  StepTransaction transaction(db_, nullptr);
  ExecSql(db_, "INSERT INTO t VALUES (1)");
  db_.Execute("ROLLBACK");
  EXPECT_NO_THROW(transaction.Commit());
  EXPECT_EQ(CommittedCount(dir_ / "s.db"), 0);
}

// Pending events run at least every so many rows, and a closing program
// stops the step at the next row.
TEST_F(StepTransactionTest, EventsRunBetweenRowsAndClosingStopsTheStep) {
  constexpr int kRows = 10 * EventPacer::kRowsPerBreath;
  {
    StepTransaction transaction(db_, &ui_);
    for (int i = 0; i < kRows; ++i) ASSERT_TRUE(transaction.Breathe());
    transaction.Commit();
  }
  EXPECT_GE(ui_.PendingEventCalls(), 10);
  EXPECT_LE(ui_.PendingEventCalls(), kRows);

  ui_.onPendingEvents = [](int) { SetProgramClosing(true); };
  EventPacer pacer(&ui_);
  int rows = 0;
  while (rows < kRows && pacer.Breathe()) ++rows;
  EXPECT_LT(rows, EventPacer::kRowsPerBreath);
}

}  // namespace
}  // namespace vq
