/*
 * Opens paths relative to a folder descriptor in three ways and checks that none of them reaches a
 * file outside that folder. The fixture builds a root with an ordinary file and several links
 * beside a sibling folder "outside", and the tests share its descriptor root_. Escapes are tried
 * with creating flags, so a followed dangling link would leave a new file behind as evidence.
 * Further tests compare how the ways treat a link that stays inside and open a path's parent
 * folder under the same rule.
 */
#include "platform/sandbox/beneath.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "temp_folder.h"

namespace vq::sandbox {
namespace {

namespace fs = std::filesystem;

class Beneath : public ::testing::Test {
 protected:
  Beneath() {
    dir_ = folder_.path();
    fs::create_directories(dir_ / "root" / "a");
    fs::create_directories(dir_ / "outside");
    std::ofstream(dir_ / "root" / "a" / "in.txt") << "in";
    fs::create_symlink(dir_ / "outside" / "pwned.txt", dir_ / "root" / "a" / "dangling");
    // The target is read from the link's own folder: root/a, then root, then dir_, then outside.
    fs::create_symlink("../../outside/pwned.txt", dir_ / "root" / "a" / "climbing");
    fs::create_directory_symlink(dir_ / "outside", dir_ / "root" / "a" / "dir");
    fs::create_symlink("in.txt", dir_ / "root" / "a" / "inside");
    // An O_PATH descriptor cannot be read from; it serves as the starting point for the relative
    // opens.
    root_ = UniqueFd(open((dir_ / "root").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  }
  vq::test::TempFolder folder_{"vq-beneath"};
  fs::path dir_;
  UniqueFd root_;
};

using OpenFunction = int (*)(int, const fs::path&, int, mode_t);

TEST_F(Beneath, NeitherWayLeavesTheFolder) {
  struct Way {
    const char* name;
    OpenFunction open;
  } ways[] = {{"kernel", OpenBeneathKernel}, {"by components", OpenByComponents}, {"chosen", OpenBeneath}};
  for (const auto& way : ways) {
    for (const char* escape : {"a/dangling", "a/climbing", "a/dir/pwned.txt", "../outside/pwned.txt",
                               "a/../../outside/pwned.txt"}) {
      SCOPED_TRACE(std::string(way.name) + " " + escape);
      const int fd = way.open(root_.Get(), escape, O_WRONLY | O_CREAT | O_TRUNC, 0644);
      // The break leaves the inner loop alone; the plain open below then fails with ENOSYS too and
      // skips to the next way.
      if (fd < 0 && errno == ENOSYS) break;  // a kernel without openat2
      EXPECT_LT(fd, 0);
      if (fd >= 0) close(fd);
      // A negative result is not enough: O_CREAT through a dangling link could have made the file
      // before the failure.
      EXPECT_FALSE(fs::exists(dir_ / "outside" / "pwned.txt"));
    }
    const UniqueFd plain(way.open(root_.Get(), "a/in.txt", O_RDONLY, 0));
    if (!plain.Valid() && errno == ENOSYS) continue;
    EXPECT_TRUE(plain.Valid()) << way.name;
    const UniqueFd created(way.open(root_.Get(), "a/new.txt", O_WRONLY | O_CREAT | O_EXCL, 0644));
    EXPECT_TRUE(created.Valid()) << way.name;
    // O_EXCL demands a missing file, so the next way needs this one gone.
    fs::remove(dir_ / "root" / "a" / "new.txt");
  }
}

TEST_F(Beneath, TheKernelFollowsALinkThatStaysInsideAndTheWalkFollowsNone) {
  const UniqueFd byKernel(OpenBeneathKernel(root_.Get(), "a/inside", O_RDONLY, 0));
  if (!byKernel.Valid() && errno == ENOSYS) GTEST_SKIP() << "no openat2 in this kernel";
  EXPECT_TRUE(byKernel.Valid());
  const UniqueFd byComponents(OpenByComponents(root_.Get(), "a/inside", O_RDONLY, 0));
  EXPECT_FALSE(byComponents.Valid());
  // errno still belongs to the component walk here, so no other call may come between the two.
  EXPECT_EQ(errno, ELOOP);
}

TEST_F(Beneath, TheParentFolderIsOpenedBeneathToo) {
  auto parent = OpenParentBeneath(root_.Get(), "a/in.txt");
  ASSERT_TRUE(parent.has_value());
  EXPECT_EQ(parent->name, "in.txt");
  struct stat st {};
  EXPECT_EQ(fstatat(parent->fd.Get(), parent->name.c_str(), &st, AT_SYMLINK_NOFOLLOW), 0);
  // The folder part a/dir is itself a link to outside, so it is refused before the last name
  // matters.
  EXPECT_FALSE(OpenParentBeneath(root_.Get(), "a/dir/host.txt").has_value());
  EXPECT_FALSE(OpenParentBeneath(root_.Get(), "").has_value());
}

}  // namespace
}  // namespace vq::sandbox
