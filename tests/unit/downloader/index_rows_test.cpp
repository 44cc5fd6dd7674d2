// ZapiszIndexNew and the index row replacement against a real settings store.
#include "downloader/index_rows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "downloader/day_number.h"
#include "downloader/index_statistics.h"
#include "log/run_log.h"
#include "recording_ui.h"
#include "run_log_lines.h"
#include "stores/settings_schema.h"
#include "stores/sql_connection.h"
#include "temp_folder.h"

namespace vq {
namespace {

namespace fs = std::filesystem;

TEST(StatisticText, DecimalsSeparatorAndRounding) {
  struct Case {
    // In ten-thousandths, so 123456 is 12.3456. Halves round away from zero: 12.345 gives "12,35"
    // and -12.345 gives "-12,35". A value that rounds to zero loses its minus sign.
    std::int64_t value;
    // Ten significant digits are kept and the places after them filled with zeros: 123456789.1234
    // with four decimals gives "123456789,1000".
    int decimals;
    const char* separator;
    const char* expected;
  } cases[] = {
      {123456, 2, ",", "12,35"},
      {123456, 4, ",", "12,3456"},
      {123456, 2, ".", "12.35"},
      {-1000000, 2, ",", "-100,00"},
      {50000, 2, ",", "5,00"},
      {0, 2, ",", "0,00"},
      {123450, 2, ",", "12,35"},
      {-123450, 2, ",", "-12,35"},
      {-49, 2, ",", "0,00"},
      {42949672950000, 2, ",", "4294967295,00"},
      {12345678901234, 4, ",", "1234567890,0000"},
      {1234567891234, 4, ",", "123456789,1000"},
      {100, 4, " ", "00100"},  // a blank separator is removed like every blank
  };
  for (const auto& c : cases)
    EXPECT_EQ(StatisticText(c.value, c.decimals, c.separator), c.expected) << c.value;
}

// Gives each test a temporary folder with its own settings database and run log. Tests add rows to
// Indeks, call the function under test and then read back the rows or the log.
class IndexRows : public ::testing::Test {
 protected:
  IndexRows() {
    dir_ = folder_.path();
    store_ = SqlConnection::Open(dir_ / "settings.db");
    test::RecordingUserInterface ui;
    // Must come before the first statement, because the tests insert into Indeks and LstGrp of a
    // database that was only just opened.
    CheckTables(store_, ui);
    // The depth is shared by all logs of the process. Without the reset a section left open by an
    // earlier test would indent the lines here, and the tests compare leading tabs exactly.
    RunLog::ResetSectionDepthForTesting();
    RunLogOptions options;
    options.hostFile = dir_ / "run.xml";
    // UTF-8, so the Polish messages read back equal the literals in this source.
    options.codePage = 65001;
    options.detailedLog = true;
    log_ = std::make_unique<RunLog>(options);
  }
  ~IndexRows() override { store_.Close(); }

  // R7 starts as "old", which marks a row that no update has reached.
  void AddIndexRow(const std::string& lp, const std::string& grp, const std::string& g7 = "") {
    SqlStatement s(store_, "INSERT INTO Indeks (Lp, GRP, PLK, G7, R7) VALUES (?, ?, ?, ?, 'old')");
    s.BindText(1, lp).BindText(2, grp).BindText(3, lp).BindText(4, g7);
    s.Run();
  }
  // Returns the value, the change, the first date and the last date, in this order. The result is
  // empty when there is no such row, so a test that takes [0] must have added the row.
  std::vector<std::string> Stats(const std::string& lp, const std::string& grp) {
    SqlStatement q(store_, "SELECT R7, R8, R9, R10 FROM Indeks WHERE Lp = ? AND GRP = ?");
    q.BindText(1, lp).BindText(2, grp);
    if (!q.Step()) return {};
    return {q.ColumnText(0), q.ColumnText(1), q.ColumnText(2), q.ColumnText(3)};
  }
  std::vector<std::string> LogMessages() { return test::RunLogMessages(dir_ / "run.xml"); }
  // The condition goes into the SQL text as it stands, so pass literals and quote texts inside it.
  int Count(const std::string& where) {
    SqlStatement q(store_, "SELECT count(*) FROM Indeks WHERE " + where);
    // A count gives one row even when nothing matches, so the result of the step needs no check.
    q.Step();
    return static_cast<int>(q.ColumnInt(0));
  }

  // Declared first and therefore destroyed last, after the store and the log that keep files in
  // it.
  test::TempFolder folder_;
  fs::path dir_;
  SqlConnection store_;
  std::unique_ptr<RunLog> log_;
};

TEST_F(IndexRows, StatisticsReachOwnRowsAndChildrenInAnyGroup) {
  // G7 = '1' gives the values of this group four decimals: 123456 becomes "12,3456". The change
  // keeps two: ChangePct gives 234560, written as "23,46".
  SqlStatement grp(store_, "INSERT INTO LstGrp (Name, G7) VALUES ('Fundusze', '1')");
  grp.Run();
  AddIndexRow("1234", "Fundusze");
  AddIndexRow("1234", "Obce");           // same number in another group: not this group's row
  AddIndexRow("77", "Obce", "1234");     // a child in another group
  AddIndexRow("78", "Fundusze", "999");  // a child of someone else
  GroupHeader header{};
  header[0] = {1234,
               static_cast<std::uint16_t>(kDayNumber1990),
               32875,
               123456,
               100000,
               32874,
               ChangePct(123456, 100000)};
  ZapiszIndexNew(store_, header, {"Fundusze", "C:\\ProgramData\\vantiqo\\Data\\Fundusze\\", ","}, *log_);

  const std::vector<std::string> expected = {"12,3456", "23,46", "1990-01-01", "1990-01-02"};
  EXPECT_EQ(Stats("1234", "Fundusze"), expected);
  EXPECT_EQ(Stats("77", "Obce"), expected);
  EXPECT_EQ(Stats("1234", "Obce")[0], "old");
  EXPECT_EQ(Stats("78", "Fundusze")[0], "old");

  const auto lines = LogMessages();
  // The index size() - 2 below needs at least two lines; with an empty log it would wrap around.
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines.front(), "\t<P>ZapiszIndexNew");
  EXPECT_EQ(lines[lines.size() - 2], "\t\tZapisałem index dla C:\\ProgramData\\vantiqo\\Data\\Fundusze\\");
  EXPECT_EQ(lines.back(), "\t</P>ZapiszIndexNew");
}

// The parent condition compares G7 text with the integer Lp under the store's
// type rules; every form of G7 must reach the same rows as that condition
// over the whole table does.
TEST_F(IndexRows, ChildrenAreTheRowsTheParentConditionSelectsForEveryFormOfG7) {
  AddIndexRow("1234", "Fundusze");
  AddIndexRow("55", "Fundusze");
  const char* forms[] = {"1234", " 1234", "1234 ", "1234.0", "01234", "1234x",
                         "",     "0",     "55",    "12340",  "+1234"};
  // Numbers from 100 on give each form its own row and stay clear of the parent 55 and the parent
  // 1234.
  int lp = 100;
  for (const char* g7 : forms) AddIndexRow(std::to_string(lp++), "Dzieci", g7);
  AddIndexRow(std::to_string(lp++), "Dzieci");
  {
    // Bound as an integer and not as text, unlike the rows of AddIndexRow, to cover both ways of
    // storing a parent.
    SqlStatement integerParent(
        store_, "INSERT INTO Indeks (Lp, GRP, PLK, G7, R7) VALUES (?, 'Dzieci', 'i', 1234, 'old')");
    integerParent.BindInt(1, lp++);
    integerParent.Run();
  }
  // What the condition selects over the whole table, asked before the update.
  std::vector<std::pair<std::string, std::string>> expected;  // Lp, the R7 it should end with
  // The database itself decides which forms match, so the test holds no copy of its type rules. It
  // has to ask first, since the update is what is being compared.
  for (int parent : {1234, 55}) {
    SqlStatement q(store_,
                   "SELECT Lp FROM Indeks WHERE GRP = 'Dzieci' AND "
                   "G7 = (SELECT Lp FROM Indeks WHERE Lp = ? LIMIT 1)");
    q.BindInt(1, parent);
    while (q.Step()) expected.emplace_back(q.ColumnText(0), parent == 1234 ? "12,35" : "0,55");
  }
  ASSERT_GE(expected.size(), 3u);  // at least "1234", the integer 1234 and "55"
  GroupHeader header{};
  // The previous value is zero, so the change is the fixed kNoPrevChangePct. The values differ,
  // 12.3456 and 0.55, so R7 shows which parent a child was updated from.
  header[0] = {1234, 33000, 33001, 123456, 0, 33000, kNoPrevChangePct};
  header[1] = {55, 33000, 33001, 5500, 0, 33000, kNoPrevChangePct};
  ZapiszIndexNew(store_, header, {"Fundusze", "x\\", ","}, *log_);

  SqlStatement all(store_, "SELECT Lp, R7, G7 FROM Indeks WHERE GRP = 'Dzieci' ORDER BY Lp");
  int rows = 0;
  while (all.Step()) {
    ++rows;
    // A row the condition did not select must keep its mark, so updating too many rows fails as
    // surely as updating too few.
    std::string want = "old";
    for (const auto& [childLp, r7] : expected)
      if (childLp == all.ColumnText(0)) want = r7;
    EXPECT_EQ(all.ColumnText(1), want) << "G7 '" << all.ColumnText(2) << "'";
  }
  // The two extra rows are the one added without G7 and the one with the integer parent.
  EXPECT_EQ(rows, static_cast<int>(std::size(forms)) + 2);
}

// Rows a group's index brings in between two groups are children too.
TEST_F(IndexRows, ChildrenAddedBetweenTwoGroupsAreReached) {
  AddIndexRow("10", "A");
  AddIndexRow("20", "B");
  GroupHeader a{};
  a[0] = {10, 33000, 33001, 10000, 0, 33000, kNoPrevChangePct};
  ZapiszIndexNew(store_, a, {"A", "a\\", ","}, *log_);
  // Added after the first call, so a list of children remembered from that call would miss it.
  AddIndexRow("30", "C", "20");
  GroupHeader b{};
  b[0] = {20, 33000, 33001, 20000, 0, 33000, kNoPrevChangePct};
  ZapiszIndexNew(store_, b, {"B", "b\\", ","}, *log_);
  EXPECT_EQ(Stats("30", "C")[0], "2,00");
  EXPECT_EQ(Stats("20", "B")[0], "2,00");
  // The second call had only index 20 in its header and must leave the row of group A as the first
  // call wrote it.
  EXPECT_EQ(Stats("10", "A")[0], "1,00");
}

TEST_F(IndexRows, TwoDecimalsWithoutAGroupSettingAndWildcardsStayLiteral) {
  AddIndexRow("5", "A_C");
  // In a LIKE pattern "_" matches any character, so "A_C" would also select this group; the name
  // has to be compared literally.
  AddIndexRow("5", "ABC");
  GroupHeader header{};
  header[0] = {5, 33000, 33001, 123456, 0, 33000, kNoPrevChangePct};
  header[2] = {6, 1, 1, 1, 1, 1, 1};  // past the first empty slot: never read
  AddIndexRow("6", "A_C");
  ZapiszIndexNew(store_, header, {"A_C", "x\\", "."}, *log_);
  // LstGrp has no row for this group, hence two decimals. The missing previous value appears as
  // "-100.00".
  EXPECT_EQ(Stats("5", "A_C"),
            (std::vector<std::string>{"12.35", "-100.00", DayNumberText(33000), DayNumberText(33001)}));
  EXPECT_EQ(Stats("5", "ABC")[0], "old");
  EXPECT_EQ(Stats("6", "A_C")[0], "old");
}

TEST_F(IndexRows, EmptyHeaderUpdatesNothingButLogs) {
  AddIndexRow("5", "G");
  ZapiszIndexNew(store_, GroupHeader{}, {"G", "D\\", ","}, *log_);
  EXPECT_EQ(Stats("5", "G")[0], "old");
  const auto lines = LogMessages();
  // The opening line, the message and the closing line are written even when no slot is used.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "\t\tZapisałem index dla D\\");
}

// Builds an answer row whose fields carry their own position, f0, f1 and so on, so a stored value
// shows which field it came from. The number, group, date and field 14 get realistic values if the
// row is long enough; fields must be at least 1.
AnswerRow Row(int lp, const std::string& grp, int fields = kIndeksFields) {
  AnswerRow row;
  for (int i = 0; i < fields; ++i) row.push_back("f" + std::to_string(i));
  row[0] = std::to_string(lp);
  if (fields > 1) row[1] = grp;
  if (fields > 2) row[2] = std::to_string(lp);
  if (fields > 7) row[7] = "2013-04-05";
  if (fields > 14) row[14] = "0";
  return row;
}

TEST_F(IndexRows, ReplaceGroupRowsSkipsShortRows) {
  AddIndexRow("1", "G");
  AddIndexRow("2", "G");
  AddIndexRow("3", "Other");
  // The first row holds the digest and is not data. Row 11 is therefore data row 2 and is left out
  // with 29 fields, while 31 fields are accepted.
  const std::vector<AnswerRow> rows = {{"DIGEST"}, Row(10, "G"), Row(11, "G", 29), Row(12, "G", 31)};
  std::vector<std::string> summary;
  EXPECT_EQ(ReplaceGroupIndexRows(store_, "G", rows, summary, *log_), 2);
  EXPECT_EQ(Count("GRP = 'G'"), 2);
  EXPECT_EQ(Count("GRP = 'Other'"), 1);
  // R10 takes the thirtieth field, f29, so the surplus field at the end shifts nothing.
  EXPECT_EQ(Count("Lp = 12 AND R10 = 'f29'"), 1);
  // The order is number, field 7, field 5, field 6, field 14, and the skipped row leaves no line.
  EXPECT_EQ(summary, (std::vector<std::string>{"10;2013-04-05;f5;f6;0;", "12;2013-04-05;f5;f6;0;"}));
  bool logged = false;
  for (const auto& l : LogMessages())
    logged |= l.find("Pominąłem wiersz 2 : pól 29 zamiast 30") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST_F(IndexRows, ReplaceWithNoDataRowsEmptiesTheGroup) {
  AddIndexRow("1", "G");
  std::vector<std::string> summary;
  // The old rows of the group go even when no new ones arrive, so an answer with the digest alone
  // clears it.
  EXPECT_EQ(ReplaceGroupIndexRows(store_, "G", {{"DIGEST"}}, summary, *log_), 0);
  EXPECT_EQ(Count("GRP = 'G'"), 0);
}

}  // namespace
}  // namespace vq
