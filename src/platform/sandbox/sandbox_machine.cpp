// Sandbox machine: root, paths, files, registry and machine identifiers.
#include "platform/sandbox/sandbox_machine.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "common/text.h"
#include "platform/sandbox/beneath.h"
#include "platform/sandbox/host_processes.h"

namespace vq {

namespace fs = std::filesystem;
using sandbox::Hive;
using sandbox::WinPath;

namespace {

// One installer at a time; not the setup lock, which every machine object takes.
constexpr const char* kInstanceGuardFile = "installer.lock";

// Limits what SetAttributes and CopyFileTo may store. The directory, reparse-point and normal bits
// are absent because AttributesOf works them out from the entry's type and from an empty record.
constexpr std::uint32_t kSettableAttributes = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;

// True means that every byte up to end of file was handed to write; an empty source succeeds
// without writing. On failure the target keeps whatever was written before the error.
bool CopyContents(int in, int out) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    // write may take fewer bytes than asked, so the loop goes on from `done`: with n = 65536 and a
    // first write of 40000, the next one asks for the remaining 25536.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = write(out, buffer + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      done += w;
    }
  }
}

// Holds an exclusive lock on a file while alive (serialises first-use seeding
// between processes).
class FileLock {
 public:
  // Without LOCK_NB, flock waits until the current holder lets go. The lock belongs to this one
  // opening of the file, so two FileLock objects exclude each other even within a single process.
  explicit FileLock(const fs::path& file) : fd_(open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  // Closing the descriptor is what releases the lock; the file itself stays for the next user.
  ~FileLock() {
    if (fd_ >= 0) close(fd_);
  }
  // A copy would close the same descriptor twice, and by the second time its number may belong to
  // another file.
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_;
};

// ClassesRoot is no hive of its own but a branch of LocalMachine: ".txt" becomes
// "SOFTWARE\Classes\.txt". A value written through one root is therefore found through the other.
std::pair<Hive, std::string> MapRoot(RegRoot root, std::string_view key) {
  switch (root) {
    case RegRoot::CurrentUser:
      return {Hive::CurrentUser, std::string(key)};
    case RegRoot::LocalMachine:
      return {Hive::LocalMachine, std::string(key)};
    case RegRoot::ClassesRoot:
      return {Hive::LocalMachine, "SOFTWARE\\Classes\\" + std::string(key)};
  }
  // Reached only by a value that no case above handles; it is treated as LocalMachine.
  return {Hive::LocalMachine, std::string(key)};
}

}  // namespace

// An empty variable counts as unset, so the next source is tried. With XDG_DATA_HOME=/data the
// result is /data/vantiqo/machine, while VANTIQO_MACHINE is taken as the root itself. StartProgram
// sets that variable, so a started program that asks here gets the same machine.
fs::path SandboxMachine::DefaultRoot() {
  if (const char* env = std::getenv("VANTIQO_MACHINE"); env && *env) return fs::path(env);
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
    return fs::path(xdg) / "vantiqo" / "machine";
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : ".") / ".local" / "share" / "vantiqo" / "machine";
}

// The order matters: the root is made canonical, links among the machine's own names are refused,
// and only then are the lock file, the registry and the profile opened by name.
SandboxMachine::SandboxMachine(const fs::path& root,
                               const std::optional<sandbox::MachineProfile>& firstProfile) {
  std::error_code ec;
  fs::create_directories(root, ec);
  // All later inside-the-root tests compare against this absolute, link-free form. canonical fails
  // when the folder does not exist, so the check below covers a failed creation too.
  root_ = fs::canonical(root, ec);
  if (ec) throw MachineError("cannot create the machine root " + root.string());
  // The machine's own files are opened by name (SQLite, the profile); a link
  // planted among them would carry those writes out of the root.
  for (const char* own : {"drive_c", "windows", "services", "logs", ".lock", kInstanceGuardFile,
                          "registry.db", "registry.db-journal", "registry.db-wal", "registry.db-shm",
                          "machine.ini", "machine.ini.tmp", "launched.log"}) {
    if (fs::is_symlink(root_ / own, ec))
      throw MachineError("the machine root holds a symbolic link: " + std::string(own));
  }
  for (const char* dir : {"drive_c", "windows", "services", "logs"}) fs::create_directories(root_ / dir, ec);
  // An O_PATH descriptor cannot be read from; it serves as the starting point for OpenInside and
  // ParentInside, and keeps meaning this folder even if its path is renamed.
  rootFd_ = sandbox::UniqueFd(open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!rootFd_.Valid()) throw MachineError("cannot open the machine root " + root_.string());

  // Held until the constructor returns. A second process opening the same new root waits here,
  // then finds machine.ini and loads it instead of seeding again.
  FileLock lock(root_ / ".lock");
  registry_ = std::make_unique<sandbox::RegistryStore>(root_ / "registry.db");
  const fs::path profileFile = root_ / "machine.ini";
  if (!fs::exists(profileFile)) {
    profile_ = firstProfile ? *firstProfile : sandbox::MachineProfile::NewRandom();
    Seed();
    // Saved after Seed, because the existence test above takes this file as the sign that first
    // use is complete.
    if (!profile_.Save(profileFile)) throw MachineError("cannot write " + profileFile.string());
  } else {
    profile_ = sandbox::MachineProfile::Load(profileFile);
  }

  // A program started by the machine begins in the folder it was started in.
  char buf[4096];
  if (getcwd(buf, sizeof buf)) {
    // When the host's working folder has no Windows path in this machine, currentDir_ keeps its
    // default.
    if (auto wp = sandbox::WinPathOfHost(root_, fs::path(buf)); wp) currentDir_ = *wp;
  }
}

SandboxMachine::~SandboxMachine() = default;

// Returns a copy made under the lock, so the getters below can read its fields without holding
// mutex_.
sandbox::MachineProfile SandboxMachine::Profile() const {
  std::lock_guard lock(mutex_);
  return profile_;
}

// The lock also covers the save, so memory and machine.ini cannot end up with the profiles of two
// different callers. The new profile is in force in this object even when false reports a failed
// save.
bool SandboxMachine::SetProfile(const sandbox::MachineProfile& profile) {
  std::lock_guard lock(mutex_);
  profile_ = profile;
  return profile_.Save(root_ / "machine.ini");
}

// weakly_canonical accepts a path whose last parts do not exist yet and resolves links in the part
// that does, which makes the result comparable with the canonical root_.
std::optional<std::string> SandboxMachine::WindowsPathOf(const fs::path& host) const {
  std::error_code ec;
  const fs::path abs = fs::weakly_canonical(host, ec);
  if (ec) return std::nullopt;
  auto wp = sandbox::WinPathOfHost(root_, abs);
  if (!wp) return std::nullopt;
  return wp->Text();
}

// ---- paths ----------------------------------------------------------------------

std::optional<WinPath> SandboxMachine::Parse(std::string_view winPath) const {
  std::lock_guard lock(mutex_);
  return sandbox::ParseWinPath(winPath, currentDir_);
}

// Parse takes and releases mutex_, which is not recursive, so no caller may hold it. Pass
// followLast = false when the operation is about the entry itself (remove, attributes) and true
// when it is about what a final link points to.
std::optional<fs::path> SandboxMachine::Resolve(std::string_view winPath, bool followLast) const {
  const auto wp = Parse(winPath);
  if (!wp) return std::nullopt;
  return sandbox::ResolveHost(root_, *wp, followLast);
}

// Throws MachineError where the boolean path methods return false. The caller gets a plain path to
// open by itself, without the help of OpenInside, hence the further check on top of Resolve.
fs::path SandboxMachine::HostPath(std::string_view winPath) const {
  auto host = Resolve(winPath, true);
  if (!host || !sandbox::CompanionsStayInside(root_, *host))
    throw MachineError("path refused by the sandbox machine: " + std::string(winPath));
  return *host;
}

// With root /m, the host path /m/drive_c/a.txt is opened as drive_c/a.txt starting from rootFd_.
// The root itself is refused, since no entry name would remain.
int SandboxMachine::OpenInside(const fs::path& host, int flags, mode_t mode) const {
  if (!sandbox::IsInside(root_, host) || host == root_) {
    errno = EXDEV;
    return -1;
  }
  return sandbox::OpenBeneath(rootFd_.Get(), host.lexically_relative(root_), flags, mode);
}

// Yields an open descriptor for the containing folder plus the last name. unlinkat, mkdirat and
// fstatat then act in that very folder, even if a part of the path above it is replaced after the
// earlier checks.
std::optional<sandbox::ParentFolder> SandboxMachine::ParentInside(const fs::path& host) const {
  if (!sandbox::IsInside(root_, host) || host == root_) return std::nullopt;
  return sandbox::OpenParentBeneath(rootFd_.Get(), host.lexically_relative(root_));
}

fs::path SandboxMachine::RunningExecutablePath() const {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe;
}

// Asking again through the same object succeeds at once. Another object, even in this process,
// opens the file anew and gets false without waiting because of LOCK_NB. The lock is what counts,
// not the file, which may remain from an earlier run.
bool SandboxMachine::ClaimSingleInstance() {
  if (instanceGuard_.Valid()) return true;
  // O_CLOEXEC: a program the installer starts must not keep the guard after it ends.
  sandbox::UniqueFd fd(sandbox::OpenBeneath(rootFd_.Get(), kInstanceGuardFile, O_RDWR | O_CREAT, 0644));
  if (!fd.Valid()) return false;
  int rc;
  do {
    rc = flock(fd.Get(), LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return false;
  // Stored only once locked, so a valid instanceGuard_ means that the lock is held.
  instanceGuard_ = std::move(fd);
  return true;
}

// Key of the attribute records: with root /m, /m/drive_c/a.txt becomes "drive_c/a.txt", so the key
// does not depend on where the root lies.
std::string SandboxMachine::RelKey(const fs::path& host) const {
  return host.lexically_relative(root_).string();
}

// ---- files ----------------------------------------------------------------------

bool SandboxMachine::FileExists(std::string_view winPath) const {
  const auto host = Resolve(winPath, true);
  std::error_code ec;
  return host && fs::is_regular_file(*host, ec);
}

bool SandboxMachine::FolderExists(std::string_view winPath) const {
  const auto host = Resolve(winPath, true);
  std::error_code ec;
  return host && fs::is_directory(*host, ec);
}

bool SandboxMachine::CreateFolder(std::string_view winPath) {
  const auto host = Resolve(winPath, true);
  if (!host) return false;
  std::error_code ec;
  // Any existing entry, even a dangling link, is a refusal, and the parent must already be there:
  // one call makes one level.
  if (fs::exists(fs::symlink_status(*host, ec)) || !fs::is_directory(host->parent_path(), ec)) return false;
  const auto parent = ParentInside(*host);
  if (!parent || mkdirat(parent->fd.Get(), parent->name.c_str(), 0755) != 0) return false;
  // Drops a record that an earlier entry may have left under this path, so the new folder does not
  // take over its attributes.
  registry_->ForgetFiles(RelKey(*host));
  return true;
}

// Joins the entry's type on the host with the stored bits. A file without a record reads as
// archive, a record of 0 as normal, and a record of read-only as just that; a folder has the
// directory bit in each case. A missing entry gives 0, so callers that must tell it apart test for
// existence first.
std::uint32_t SandboxMachine::AttributesOf(const fs::path& host) const {
  struct stat st {};
  if (lstat(host.c_str(), &st) != 0) return 0;
  if (S_ISLNK(st.st_mode)) return kAttrReparsePoint;
  const auto stored = registry_->FileAttributes(RelKey(host), st.st_ino);
  if (S_ISDIR(st.st_mode)) return kAttrDirectory | (stored ? *stored : 0);
  if (!stored) return kAttrArchive;
  return *stored ? *stored : kAttrNormal;
}

// Compares device and inode instead of names, so a program started through a hard link or another
// spelling of the path is still recognised.
bool SandboxMachine::InUse(const fs::path& host) const {
  struct stat target {};
  if (stat(host.c_str(), &target) != 0) return false;
  // Programs run here by exec of the host file, so a file without an execute
  // bit is no process's executable; the scan of every host process below is
  // too dear to pay for each data file a tree deletion removes.
  if ((target.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0) return false;
  for (const auto& p : sandbox::ProcessesInside(root_)) {
    struct stat exe {};
    const std::string link = "/proc/" + std::to_string(p.pid) + "/exe";
    // stat follows /proc/<pid>/exe to the running file. It fails when the process has ended since
    // the scan or may not be inspected, and such a process is passed over.
    if (stat(link.c_str(), &exe) == 0 && exe.st_dev == target.st_dev && exe.st_ino == target.st_ino)
      return true;
  }
  return false;
}

// The last name is not followed, so a link is removed itself and its target stays. The read-only
// and in-use tests are left out for links because they concern the target.
bool SandboxMachine::RemoveFile(std::string_view winPath) {
  const auto host = Resolve(winPath, false);
  if (!host) return false;
  std::error_code ec;
  const auto status = fs::symlink_status(*host, ec);
  if (ec || status.type() == fs::file_type::not_found || status.type() == fs::file_type::directory)
    return false;
  if (status.type() != fs::file_type::symlink) {
    if (AttributesOf(*host) & kAttrReadOnly) return false;
    if (InUse(*host)) return false;
  }
  const auto parent = ParentInside(*host);
  if (!parent || unlinkat(parent->fd.Get(), parent->name.c_str(), 0) != 0) return false;
  // Only after the unlink succeeded, so a refused removal keeps the file's attributes.
  registry_->ForgetFiles(RelKey(*host));
  return true;
}

// AT_REMOVEDIR behaves like rmdir: a folder that still has entries makes the call fail. A link to
// a folder is refused too, because its type is read without following it.
bool SandboxMachine::RemoveFolder(std::string_view winPath) {
  const auto host = Resolve(winPath, false);
  if (!host) return false;
  std::error_code ec;
  if (fs::symlink_status(*host, ec).type() != fs::file_type::directory) return false;
  const auto parent = ParentInside(*host);
  if (!parent || unlinkat(parent->fd.Get(), parent->name.c_str(), AT_REMOVEDIR) != 0) return false;
  registry_->ForgetFiles(RelKey(*host));
  return true;
}

// Works depth first and returns true when the entry and everything below it are gone; an entry
// that has already vanished counts as done. The deletion itself uses only folderFd and name, while
// host serves the in-use test and the attribute key.
bool SandboxMachine::DeleteTreeAt(int folderFd, const std::string& name, const fs::path& host) {
  struct stat st {};
  if (fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  bool all = true;
  if (S_ISDIR(st.st_mode)) {
    // Each level is opened from the one above without following a link, so
    // a folder swapped for a link on the way is never walked into.
    sandbox::UniqueFd dir(openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.Valid()) return false;
    // Names are collected before anything is deleted, because removing entries during readdir
    // leaves open which ones it still reports.
    std::vector<std::string> children;
    // closedir closes the descriptor given to fdopendir, so it gets a duplicate; `dir` is still
    // needed for the children below.
    if (DIR* stream = fdopendir(dup(dir.Get()))) {
      while (const dirent* e = readdir(stream)) {
        const std::string child = e->d_name;
        if (child != "." && child != "..") children.push_back(child);
      }
      closedir(stream);
    } else {
      return false;
    }
    // The call stands left of && so that it runs even after a failure. With children a, b and c
    // where b is a running program, a and c are removed, b and the folder stay, and the result is
    // false.
    for (const auto& child : children) all = DeleteTreeAt(dir.Get(), child, host / child) && all;
    if (!all || unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) != 0) return false;
  } else {
    // InUse would follow a link and judge its target, so links skip the test.
    if (!S_ISLNK(st.st_mode) && InUse(host)) return false;
    if (unlinkat(folderFd, name.c_str(), 0) != 0) return false;
  }
  registry_->ForgetFiles(RelKey(host));
  return true;
}

// Given a link, this removes the link and leaves the target's tree alone. Once the parent has been
// opened, an entry that does not exist gives true.
bool SandboxMachine::DeleteTree(std::string_view winPath) {
  const auto host = Resolve(winPath, false);
  if (!host || *host == root_ || host->parent_path() == root_) return false;  // never a drive
  const auto parent = ParentInside(*host);
  if (!parent) return false;
  return DeleteTreeAt(parent->fd.Get(), parent->name, *host);
}

// Both names are followed through a final link. Attributes travel through the registry record and
// the host's permission bits through the mode, since neither carries the other.
bool SandboxMachine::CopyFileTo(std::string_view fromWinPath, std::string_view toWinPath, bool failIfExists) {
  const auto from = Resolve(fromWinPath, true);
  const auto to = Resolve(toWinPath, true);
  if (!from || !to) return false;
  std::error_code ec;
  if (!fs::is_regular_file(*from, ec)) return false;
  if (fs::exists(fs::symlink_status(*to, ec))) {
    if (failIfExists || fs::is_directory(*to, ec)) return false;
    // Overwriting is refused on the same two grounds as RemoveFile, and before the open below,
    // because O_TRUNC would already have emptied the target.
    if ((AttributesOf(*to) & kAttrReadOnly) || InUse(*to)) return false;
  }
  const std::uint32_t attrs = AttributesOf(*from) & kSettableAttributes;
  const sandbox::UniqueFd in(OpenInside(*from, O_RDONLY));
  struct stat st {};
  // Checked again on the open descriptor, since the name may have come to mean something else
  // after the test above.
  if (!in.Valid() || fstat(in.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const sandbox::UniqueFd out(OpenInside(*to, O_WRONLY | O_CREAT | O_TRUNC, st.st_mode & 07777));
  // The mode given to open is cut by the umask and ignored for an existing file: 0755 under a
  // umask of 027 would arrive as 0750. fchmod sets the source's bits exactly, so a copied program
  // stays executable.
  if (!out.Valid() || !CopyContents(in.Get(), out.Get()) || fchmod(out.Get(), st.st_mode & 07777) != 0)
    return false;
  // st now describes the target, whose inode goes into the record. The archive bit is added
  // whatever the source had: a read-only source gives read-only plus archive.
  if (fstat(out.Get(), &st) == 0) registry_->SetFileAttributes(RelKey(*to), st.st_ino, attrs | kAttrArchive);
  return true;
}

// An empty result means that there is no such entry. A link is not followed and reports the
// reparse-point bit.
std::optional<std::uint32_t> SandboxMachine::GetAttributes(std::string_view winPath) const {
  const auto host = Resolve(winPath, false);
  std::error_code ec;
  if (!host || !fs::exists(fs::symlink_status(*host, ec))) return std::nullopt;
  return AttributesOf(*host);
}

// Replaces the stored bits instead of adding to them, and leaves the host's permissions alone.
// Passing 0 for a file stores 0, which AttributesOf later reports as normal.
bool SandboxMachine::SetAttributes(std::string_view winPath, std::uint32_t attributes) {
  const auto host = Resolve(winPath, false);
  if (!host) return false;
  const auto parent = ParentInside(*host);
  struct stat st {};
  if (!parent || fstatat(parent->fd.Get(), parent->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      S_ISLNK(st.st_mode))
    return false;
  registry_->SetFileAttributes(RelKey(*host), st.st_ino, attributes & kSettableAttributes);
  return true;
}

// A missing folder gives an empty list, just like a folder without entries. Names are sorted by
// byte value, because the host lists them in no fixed order; "B" comes before "a".
std::vector<FolderEntry> SandboxMachine::ListFolder(std::string_view winPath) const {
  std::vector<FolderEntry> out;
  const auto host = Resolve(winPath, true);
  if (!host) return out;
  std::error_code ec;
  for (fs::directory_iterator it(*host, ec), end; !ec && it != end; it.increment(ec))
    out.push_back({it->path().filename().string(), AttributesOf(it->path())});
  std::sort(out.begin(), out.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return out;
}

std::string SandboxMachine::CurrentDirectory() const {
  std::lock_guard lock(mutex_);
  std::string text = currentDir_.Text();
  // Makes the result ready for appending a name: "C:\Temp" becomes "C:\Temp\", while "C:\" stays
  // as it is.
  if (text.back() != '\\') text += '\\';
  return text;
}

bool SandboxMachine::ChangeDirectory(std::string_view winPath) {
  const auto wp = Parse(winPath);
  if (!wp) return false;
  const auto host = sandbox::ResolveHost(root_, *wp, true);
  std::error_code ec;
  if (!host || !fs::is_directory(*host, ec)) return false;
  // Locked only now because Parse above takes the same mutex. Just the machine's own notion of a
  // current folder changes; the host process stays in its working folder.
  std::lock_guard lock(mutex_);
  currentDir_ = *wp;
  return true;
}

// ---- registry -------------------------------------------------------------------

bool SandboxMachine::RegWritable(RegRoot root) const { return root == RegRoot::CurrentUser || IsAdmin(); }

bool SandboxMachine::IsAdmin() const {
  std::lock_guard lock(mutex_);
  return profile_.admin;
}

bool SandboxMachine::KeyExists(RegRoot root, std::string_view key) const {
  const auto [hive, path] = MapRoot(root, key);
  return registry_->KeyExists(hive, path);
}

// As in the other registry writers, the right is tested on the caller's root before mapping, so
// ClassesRoot needs an administrator just as LocalMachine does.
bool SandboxMachine::CreateKey(RegRoot root, std::string_view key) {
  if (!RegWritable(root)) return false;
  const auto [hive, path] = MapRoot(root, key);
  return registry_->CreateKey(hive, path);
}

std::optional<RegValue> SandboxMachine::ReadValue(RegRoot root, std::string_view key,
                                                  std::string_view name) const {
  const auto [hive, path] = MapRoot(root, key);
  return registry_->ReadValue(hive, path, name);
}

// A value of another kind reads as absent; nothing is converted.
std::optional<std::string> SandboxMachine::ReadString(RegRoot root, std::string_view key,
                                                      std::string_view name) const {
  auto v = ReadValue(root, key, name);
  if (!v || v->kind != RegKind::String) return std::nullopt;
  return std::move(v->text);
}

std::optional<std::int64_t> SandboxMachine::ReadInteger(RegRoot root, std::string_view key,
                                                        std::string_view name) const {
  auto v = ReadValue(root, key, name);
  if (!v || v->kind != RegKind::Integer) return std::nullopt;
  return v->number;
}

bool SandboxMachine::WriteString(RegRoot root, std::string_view key, std::string_view name,
                                 std::string_view text) {
  if (!RegWritable(root)) return false;
  const auto [hive, path] = MapRoot(root, key);
  RegValue v;
  v.name = std::string(name);
  v.kind = RegKind::String;
  v.text = std::string(text);
  return registry_->WriteValue(hive, path, v);
}

bool SandboxMachine::WriteInteger(RegRoot root, std::string_view key, std::string_view name,
                                  std::int64_t number) {
  if (!RegWritable(root)) return false;
  const auto [hive, path] = MapRoot(root, key);
  RegValue v;
  v.name = std::string(name);
  v.kind = RegKind::Integer;
  v.number = number;
  return registry_->WriteValue(hive, path, v);
}

bool SandboxMachine::DeleteValue(RegRoot root, std::string_view key, std::string_view name) {
  if (!RegWritable(root)) return false;
  const auto [hive, path] = MapRoot(root, key);
  return registry_->DeleteValue(hive, path, name);
}

bool SandboxMachine::DeleteKey(RegRoot root, std::string_view key) {
  if (!RegWritable(root)) return false;
  const auto [hive, path] = MapRoot(root, key);
  return registry_->DeleteKey(hive, path);
}

std::vector<std::string> SandboxMachine::SubKeys(RegRoot root, std::string_view key) const {
  const auto [hive, path] = MapRoot(root, key);
  return registry_->SubKeys(hive, path);
}

std::vector<RegValue> SandboxMachine::Values(RegRoot root, std::string_view key) const {
  const auto [hive, path] = MapRoot(root, key);
  return registry_->Values(hive, path);
}

// ---- known folders and identifiers ----------------------------------------------

std::optional<std::string> SandboxMachine::KnownFolderPath(KnownFolder folder) const {
  const std::string user = Profile().userName;
  switch (folder) {
    case KnownFolder::ProgramFiles:
      return std::string("C:\\Program Files");
    case KnownFolder::CommonAppData:
      return std::string("C:\\ProgramData");
    case KnownFolder::UserAppData:
      return "C:\\Users\\" + user + "\\AppData\\Roaming";
  }
  // Reached only by a folder value that no case above handles.
  return std::nullopt;
}

std::string SandboxMachine::TempPath() const {
  return "C:\\Users\\" + Profile().userName + "\\AppData\\Local\\Temp\\";
}

int SandboxMachine::AnsiCodePage() const { return Profile().ansiCodePage; }

// A value that is missing, not a string or empty leaves the default of RegionalFormats in place,
// so each field can be overridden on its own.
RegionalFormats SandboxMachine::UserRegionalFormats() const {
  RegionalFormats f;
  constexpr std::string_view kKey = "Control Panel\\International";
  if (auto v = ReadString(RegRoot::CurrentUser, kKey, "sTimeFormat"); v && !v->empty()) f.longTimeFormat = *v;
  if (auto v = ReadString(RegRoot::CurrentUser, kKey, "sShortDate"); v && !v->empty()) f.shortDateFormat = *v;
  if (auto v = ReadString(RegRoot::CurrentUser, kKey, "sDecimal"); v && !v->empty()) f.decimalSeparator = *v;
  return f;
}

std::optional<std::uint32_t> SandboxMachine::VolumeSerial(char driveLetter) const {
  // Setting bit 0x20 lowers an ASCII letter: 'C' (0x43) becomes 'c' (0x63). Other characters still
  // fall outside a to z and are refused on the next line.
  const char d = static_cast<char>(driveLetter | 0x20);
  if (d < 'a' || d > 'z') return std::nullopt;
  std::error_code ec;
  // A drive exists when its folder does: "D" needs <root>/drive_d.
  if (!fs::is_directory(root_ / (std::string("drive_") + d), ec)) return std::nullopt;
  const std::uint32_t serial = Profile().volumeSerial;
  // Other drives get their own serial, derived so it stays the same.
  return d == 'c' ? serial : serial ^ (0x9E3779B9u * static_cast<std::uint32_t>(d - 'a'));
}

std::optional<std::string> SandboxMachine::DiskSerial() const { return Profile().diskSerial; }

// A list in the profile wins even when it is empty, which then means a machine without adapters.
// Only a profile with no list at all falls back to the host's interfaces.
std::vector<AdapterAddress> SandboxMachine::AdapterAddresses() const {
  const auto listed = Profile().adapters;
  if (listed) return *listed;
  std::vector<std::pair<std::string, AdapterAddress>> found;
  std::error_code ec;
  for (fs::directory_iterator it("/sys/class/net", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name == "lo") continue;
    std::ifstream in(it->path() / "address");
    std::string text;
    if (!std::getline(in, text)) continue;
    // The host writes 02:42:ac:11:00:02; the parser is given the form with dashes.
    auto a = sandbox::ParseAdapterAddress(ReplaceAll(text, ":", "-"));
    if (!a || *a == AdapterAddress{}) continue;
    found.emplace_back(name, *a);
  }
  // Sorted by interface name, since the folder is read in no fixed order and callers should get
  // the same sequence each time.
  std::sort(found.begin(), found.end());
  std::vector<AdapterAddress> out;
  out.reserve(found.size());
  for (const auto& f : found) out.push_back(f.second);
  return out;
}

// The monotonic clock does not jump when the time of day is set. 12 s and 345678901 ns give 12345;
// the part below a millisecond is cut off.
std::uint64_t SandboxMachine::TickCount() const {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

// Makes no sound; the count is there for BeepCount to read.
void SandboxMachine::Beep() { ++beeps_; }

void SandboxMachine::NotifyAssociationsChanged() { ++associationNotices_; }

}  // namespace vq
