/*
 * Checks a table that keeps entries in order of first arrival and finds them by NRID. FindOrAppend
 * returns the existing entry or adds one at the end, and Find returns null for an unknown number.
 * Zero and negative numbers are ordinary keys.
 */
#include "downloader/date_table.h"

#include <gtest/gtest.h>

#include <vector>

namespace vq {
namespace {

std::vector<std::int32_t> Numbers(const DaneArray& table) {
  std::vector<std::int32_t> numbers;
  for (const DaneEntry& e : table.Entries()) numbers.push_back(e.NRID);
  return numbers;
}

TEST(DateTable, KeepsFirstArrivalOrderAndOneEntryPerNumber) {
  DaneArray table;
  const std::int32_t arrivals[] = {42, 7, 0, 42, -3, 7, 1000000, 0, 5};
  // A new entry starts with ServerLast at zero, so the field ends as the number of arrivals: 42
  // comes twice and gives 2.
  for (const std::int32_t n : arrivals) table.FindOrAppend(n).ServerLast++;
  EXPECT_EQ(Numbers(table), (std::vector<std::int32_t>{42, 7, 0, -3, 1000000, 5}));
  ASSERT_EQ(table.Size(), 6u);
  EXPECT_EQ(table.Find(42)->ServerLast, 2);
  EXPECT_EQ(table.Find(7)->ServerLast, 2);
  EXPECT_EQ(table.Find(0)->ServerLast, 2);
  EXPECT_EQ(table.Find(-3)->ServerLast, 1);
  EXPECT_EQ(table.Find(6), nullptr);
}

TEST(DateTable, FindAndFindOrAppendReachTheSameEntryAfterTheTableGrows) {
  DaneArray table;
  for (std::int32_t n = 1; n <= 5000; ++n) table.FindOrAppend(n * 3).Parent = n;
  for (std::int32_t n = 1; n <= 5000; ++n) {
    const DaneEntry* found = table.Find(n * 3);
    ASSERT_NE(found, nullptr) << n;
    EXPECT_EQ(found->NRID, n * 3);
    EXPECT_EQ(found->Parent, n);
    EXPECT_EQ(found, &table.FindOrAppend(n * 3));
    // The number n * 3 arrived as the n-th, so it stands at position n - 1, even after growth has
    // moved the entries.
    EXPECT_EQ(found, &table.Entries()[static_cast<std::size_t>(n - 1)]);
  }
  EXPECT_EQ(table.Size(), 5000u);
  EXPECT_EQ(table.Find(1), nullptr);
}

TEST(DateTable, ACopyLooksUpItsOwnEntries) {
  DaneArray original;
  original.FindOrAppend(11).ZIP = "a";
  // A lookup that pointed into the original's entries would make the next write change "a" in the
  // original.
  DaneArray copy = original;
  copy.FindOrAppend(11).ZIP = "b";
  copy.FindOrAppend(12);
  EXPECT_EQ(original.Find(11)->ZIP, "a");
  EXPECT_EQ(copy.Find(11)->ZIP, "b");
  EXPECT_EQ(original.Find(12), nullptr);
  EXPECT_EQ(original.Size(), 1u);
}

}  // namespace
}  // namespace vq
