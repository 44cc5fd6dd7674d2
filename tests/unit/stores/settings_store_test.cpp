/*
 * Covers opening the settings store and repairing links between rows of Indeks.
 * OpenSettingsStoreAt takes the real file and the path to show separately, so the tests work in a
 * temporary folder while messages name the usual location. Opening creates a missing file, tunes
 * the connection and checks the tables, in which case it returns true; the failure tests separate
 * a file that cannot be read from one that cannot be created. The link tests fill an opened store
 * and run FixIndeksLinks over it.
 */
#include "stores/settings_store.h"

#include <gtest/gtest.h>

#include <fstream>

#include "recording_ui.h"
#include "stores/store_operations.h"
#include "temp_folder.h"

namespace vq {
namespace {

const char* const kShownPath = "C:\\ProgramData\\vantiqo\\Settings\\settings.db";

// Returns the first column of the first row, or a marker when there is no row.
std::string Text(SqlConnection& db, const std::string& sql) {
  SqlStatement q(db, sql);
  return q.Step() ? q.ColumnText(0) : "<none>";
}

TEST(SettingsStorePath, BuiltFromTheAllUsersFolder) {
  EXPECT_EQ(SettingsStorePath("C:\\ProgramData"), kShownPath);
}

TEST(OpenSettingsStore, MissingStoreIsCreatedTunedAndChecked) {
  test::TempFolder dir;
  test::RecordingUserInterface ui;
  SqlConnection store;
  ASSERT_TRUE(OpenSettingsStoreAt(dir / "settings.db", kShownPath, ui, store));
  ASSERT_TRUE(store.IsOpen());
  EXPECT_EQ(Text(store, "SELECT count(*) FROM sqlite_master WHERE type = 'table'"), "19");
  // These settings belong to the connection, not the file, so they are read through the connection
  // that was opened. In SQLite the value 2 keeps temporary tables in memory, and a positive cache
  // size counts pages.
  EXPECT_EQ(Text(store, "PRAGMA temp_store"), "2");
  EXPECT_EQ(Text(store, "PRAGMA cache_size"), "4000000");
  EXPECT_EQ(ui.LogLines(), (std::vector<std::string>{"Sprawdzam tabele", "Sprawdzilem tabele podstawowe"}));
  EXPECT_TRUE(ui.MessageIds().empty());
}

TEST(OpenSettingsStore, ExistingRowsSurvive) {
  test::TempFolder dir;
  {
    SqlConnection old = SqlConnection::Open(dir / "settings.db");
    // The table already exists under a design name but with two columns, so the check has to work
    // around it without recreating it.
    old.Execute("CREATE TABLE LstGrp ([NRID] INTEGER PRIMARY KEY,[Name] varchar(50) NOT NULL default \"\")");
    old.Execute("INSERT INTO LstGrp (Name) VALUES ('G1')");
  }
  test::RecordingUserInterface ui;
  SqlConnection store;
  ASSERT_TRUE(OpenSettingsStoreAt(dir / "settings.db", kShownPath, ui, store));
  EXPECT_EQ(Text(store, "SELECT group_concat(Name) FROM LstGrp"), "G1");
}

TEST(OpenSettingsStore, UnreadableStoreShowsMessageWithPath) {
  test::TempFolder dir;
  {
    SqlOpenOptions keyed;
    keyed.key = "0123456789ABCDEF0123456789ABCDEF";
    // Creating a table forces encrypted pages onto the disk; an empty file would open without a
    // key.
    SqlConnection::Open(dir / "settings.db", keyed).Execute("CREATE TABLE t (v)");
  }
  test::RecordingUserInterface ui;
  SqlConnection store;
  EXPECT_FALSE(OpenSettingsStoreAt(dir / "settings.db", kShownPath, ui, store));
  EXPECT_FALSE(store.IsOpen());
  EXPECT_EQ(ui.Calls(), (std::vector<std::string>{std::string("message:store-open-failed:") +
                                                  "file is encrypted or is not a database\r" + kShownPath}));
  EXPECT_TRUE(ui.LogLines().empty());  // neither tuning nor the check ran
}

TEST(OpenSettingsStore, UncreatableFileFailsWithoutDialog) {
  test::TempFolder dir;
  test::RecordingUserInterface ui;
  SqlConnection store;
  // SQLite creates a missing file but not a missing folder. This failure is reported by the return
  // value alone, unlike the unreadable store above.
  EXPECT_FALSE(OpenSettingsStoreAt(dir / "no-such-folder" / "settings.db", kShownPath, ui, store));
  EXPECT_TRUE(ui.Calls().empty());
}

// Opening the store in SetUp creates Indeks with its full set of columns, so each test only adds
// rows. A failed assertion in SetUp keeps the test body from running.
class FixingIndeksLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    test::RecordingUserInterface ui;
    ASSERT_TRUE(OpenSettingsStoreAt(dir / "settings.db", kShownPath, ui, db));
  }
  void Row(const std::string& group, int lp, const std::string& g7, const std::string& r9,
           const std::string& r10) {
    // A failure here is recorded but leaves just this helper; the calling test continues.
    ASSERT_TRUE(ExecSql(db, "INSERT INTO Indeks (GRP, Lp, G7, R9, R10) VALUES (?, ?, ?, ?, ?)",
                        {group, std::int64_t{lp}, g7, r9, r10}));
  }
  // Gives both values as R9/R10, for example 1.5/2.5, or a marker if the row is absent.
  std::string Values(const std::string& group, int lp) {
    SqlStatement q(db, "SELECT R9 || '/' || R10 FROM Indeks WHERE GRP = ? AND Lp = ?");
    q.BindText(1, group).BindInt(2, lp);
    return q.Step() ? q.ColumnText(0) : "<none>";
  }
  test::TempFolder dir;
  SqlConnection db;
};

// G7 holds the Lp of another row in the same GRP, whose R9 and R10 are copied. Row 2 of B names
// row 1 with spaces around the number and gets 7.0/8.0; a lookup that ignored the group could have
// given it 1.5/2.5 from A. Text that names no row leaves the values as they were.
TEST_F(FixingIndeksLinks, LinkedRowsTakeTheNamedRowsValues) {
  Row("A", 1, "", "1.5", "2.5");
  Row("A", 2, "1", "old", "old");    // names row 1 of its group
  Row("A", 3, "0", "keep", "keep");  // "0" names nothing
  Row("A", 4, "9", "keep", "keep");  // no row 9
  Row("B", 1, "", "7.0", "8.0");
  Row("B", 2, " 1 ", "old", "old");  // stays within group B
  Row("A", 5, "x'; DROP TABLE Indeks; --", "keep", "keep");
  FixIndeksLinks(db);
  EXPECT_EQ(Values("A", 1), "1.5/2.5");
  EXPECT_EQ(Values("A", 2), "1.5/2.5");
  EXPECT_EQ(Values("A", 3), "keep/keep");
  EXPECT_EQ(Values("A", 4), "keep/keep");
  EXPECT_EQ(Values("B", 2), "7.0/8.0");
  EXPECT_EQ(Values("A", 5), "keep/keep");
}

TEST_F(FixingIndeksLinks, StoreWithoutIndeksIsLeftAlone) {
  db.Execute("DROP TABLE Indeks");
  // Must neither throw nor bring the table back.
  FixIndeksLinks(db);
  EXPECT_EQ(Text(db, "SELECT count(*) FROM sqlite_master WHERE name = 'Indeks'"), "0");
}

}  // namespace
}  // namespace vq
