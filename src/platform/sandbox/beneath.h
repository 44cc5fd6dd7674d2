#pragma once
// Opening inside a folder so that no symbolic link, ".." or a link planted
// between a check and the open takes the call outside it. It uses openat2()
// with RESOLVE_BENEATH where the kernel has it, and otherwise walks the path
// one component at a time with O_NOFOLLOW (so then no link is followed at all).
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace vq::sandbox {

// An owned file descriptor.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

// Opens `rel` (relative) beneath the folder `dirFd` with open(2) flags
// (O_CLOEXEC is always added). -1 with errno set when it fails or would leave
// the folder. Falls back to OpenByComponents when openat2() is missing.
int OpenBeneath(int dirFd, const std::filesystem::path& rel, int flags, mode_t mode = 0);
// openat2() with RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS only; errno ENOSYS
// when the kernel lacks it.
int OpenBeneathKernel(int dirFd, const std::filesystem::path& rel, int flags, mode_t mode = 0);
// One component at a time, each opened with O_NOFOLLOW; ".." is refused.
int OpenByComponents(int dirFd, const std::filesystem::path& rel, int flags, mode_t mode = 0);

// The folder that holds the last component of `rel` (opened beneath dirFd,
// O_PATH) and that component's name, for the *at() calls (mkdirat,
// unlinkat, fstatat, ...). std::nullopt for an empty path or one that fails.
struct ParentFolder {
  UniqueFd fd;
  std::string name;
};
std::optional<ParentFolder> OpenParentBeneath(int dirFd, const std::filesystem::path& rel);

}  // namespace vq::sandbox
