/*
 * Opens paths relative to a folder descriptor while keeping the lookup beneath it. OpenBeneath
 * tries OpenBeneathKernel first and moves to OpenByComponents for good once ENOSYS comes back;
 * kernelBeneath carries that answer across calls and threads. OpenParentBeneath splits off the
 * last name and opens the rest through OpenBeneath. The open functions return a raw descriptor
 * that the caller must close or wrap in a UniqueFd.
 */
#include "platform/sandbox/beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <vector>

namespace vq::sandbox {

namespace fs = std::filesystem;

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // Self-assignment would otherwise close the descriptor and keep its dead number.
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.Release();
  }
  return *this;
}

namespace {

// The components of a relative path, "." left out; std::nullopt for an
// absolute path or one with "..".
std::optional<std::vector<std::string>> Components(const fs::path& rel) {
  if (rel.is_absolute()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& part : rel) {
    const std::string text = part.string();
    if (text.empty() || text == ".") continue;
    if (text == "..") return std::nullopt;
    out.push_back(text);
  }
  return out;
}

int Fail(int error) {
  errno = error;
  return -1;
}

// Becomes false the first time the kernel answers ENOSYS.
std::atomic<bool> kernelBeneath{true};

}  // namespace

int OpenBeneathKernel(int dirFd, const fs::path& rel, int flags, mode_t mode) {
#ifdef SYS_openat2
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
  // openat2() rejects a nonzero mode with EINVAL when nothing is to be created.
  how.mode = (flags & O_CREAT) ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  const char* text = rel.empty() ? "." : rel.c_str();
  long fd;
  do {
    fd = syscall(SYS_openat2, dirFd, text, &how, sizeof how);
  } while (fd < 0 && errno == EINTR);
  return static_cast<int>(fd);
#else
  (void)dirFd, (void)rel, (void)flags, (void)mode;
  return Fail(ENOSYS);
#endif
}

int OpenByComponents(int dirFd, const fs::path& rel, int flags, mode_t mode) {
  const auto parts = Components(rel);
  // RESOLVE_BENEATH reports an escape with EXDEV too; here even a ".." that stays inside is
  // refused.
  if (!parts) return Fail(EXDEV);
  if (parts->empty()) return openat(dirFd, ".", flags | O_CLOEXEC, mode);
  UniqueFd folder;
  int at = dirFd;
  for (std::size_t i = 0; i + 1 < parts->size(); ++i) {
    UniqueFd next(openat(at, (*parts)[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.Valid()) return -1;
    // The previous folder is closed only here, after `next` was opened through it.
    folder = std::move(next);
    at = folder.Get();
  }
  return openat(at, parts->back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

int OpenBeneath(int dirFd, const fs::path& rel, int flags, mode_t mode) {
  if (kernelBeneath.load()) {
    const int fd = OpenBeneathKernel(dirFd, rel, flags, mode);
    // Only ENOSYS leads to the fallback; a refusal such as EXDEV is final.
    if (fd >= 0 || errno != ENOSYS) return fd;
    kernelBeneath.store(false);
  }
  return OpenByComponents(dirFd, rel, flags, mode);
}

std::optional<ParentFolder> OpenParentBeneath(int dirFd, const fs::path& rel) {
  const auto parts = Components(rel);
  if (!parts || parts->empty()) return std::nullopt;
  fs::path folder;
  // "a/b/c" opens "a/b" and names "c"; a lone "c" leaves `folder` empty, which opens dirFd itself.
  for (std::size_t i = 0; i + 1 < parts->size(); ++i) folder /= (*parts)[i];
  ParentFolder out;
  out.fd = UniqueFd(OpenBeneath(dirFd, folder, O_PATH | O_DIRECTORY));
  if (!out.fd.Valid()) return std::nullopt;
  out.name = parts->back();
  return out;
}

}  // namespace vq::sandbox
