// The dialog-answer board: which answer a showing gets, in which order, and
// what the board records and tells its hook.
#include "install/dialog_answers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vq {
namespace {

TEST(DialogAnswers, OnceAnswersComeFirstInOrderThenTheStandingOneThenTheFallback) {
  DialogAnswers board;
  EXPECT_FALSE(board.Consult("uninstall"));  // the user answers
  board.Always("uninstall", DialogAnswer::No());
  board.Once("uninstall", DialogAnswer::Yes());
  board.Once("uninstall", DialogAnswer::WhenShown(false));
  const auto first = board.Consult("uninstall"), second = board.Consult("uninstall"),
             third = board.Consult("uninstall");
  ASSERT_TRUE(first && second && third);
  EXPECT_TRUE(first->yes);
  EXPECT_FALSE(first->afterShown);
  EXPECT_FALSE(second->yes);
  EXPECT_TRUE(second->afterShown);
  EXPECT_FALSE(third->yes);
  EXPECT_FALSE(third->afterShown);
  // Ids are exact: another id has no answer until a fallback is set.
  EXPECT_FALSE(board.Consult("Uninstall"));
  board.Otherwise(DialogAnswer::WhenShown());
  EXPECT_TRUE(board.Consult("catalogue-failed")->afterShown);
  EXPECT_FALSE(board.Consult("uninstall")->yes);  // its own answer still wins
  board.Forget("uninstall");
  EXPECT_TRUE(board.Consult("uninstall")->afterShown);
  board.Always(dialog::kFolderPicker, DialogAnswer::Path("D:\\Apps\\"));
  EXPECT_EQ(board.Consult(dialog::kFolderPicker)->path, "D:\\Apps\\");
  EXPECT_EQ(board.Consulted(),
            (std::vector<std::string>{"uninstall", "uninstall", "uninstall", "uninstall", "Uninstall",
                                      "catalogue-failed", "uninstall", "uninstall", "folder-picker"}));
}

TEST(DialogAnswers, TheHookSeesEachShownWindowAndMayFillTheBoardForTheNext) {
  DialogAnswers board;
  board.Shown(dialog::kLicence);  // no hook: nothing happens
  std::vector<std::string> seen;
  board.onShown = [&](std::string_view id) {
    seen.emplace_back(id);
    board.Once("email-invalid", DialogAnswer::Yes());
  };
  board.Shown(dialog::kLicence);
  EXPECT_EQ(seen, (std::vector<std::string>{"licence"}));
  EXPECT_TRUE(board.Consult("email-invalid"));
}

}  // namespace
}  // namespace vq
