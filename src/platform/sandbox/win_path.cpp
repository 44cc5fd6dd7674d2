#include "platform/sandbox/win_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <system_error>

#include "common/case_fold.h"
#include "common/text.h"

namespace vq::sandbox {

namespace fs = std::filesystem;

std::string WinPath::Text() const {
  std::string out;
  out += static_cast<char>(drive - 'a' + 'A');
  out += ":\\";
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i) out += '\\';
    out += components[i];
  }
  return out;
}

std::optional<WinPath> ParseWinPath(std::string_view text, const WinPath& currentDir) {
  std::string s(text);
  for (char& c : s)
    if (c == '/') c = '\\';
  if (s.rfind("\\\\", 0) == 0) return std::nullopt;  // UNC, "\\?\", "\\.\"
  if (s.find('\0') != std::string::npos) return std::nullopt;

  WinPath out;
  std::string_view rest = s;
  if (rest.size() >= 2 && rest[1] == ':') {
    const char d = static_cast<char>(rest[0] | 0x20);
    if (d < 'a' || d > 'z') return std::nullopt;
    out.drive = d;
    rest.remove_prefix(2);
    const bool rooted = !rest.empty() && rest[0] == '\\';
    if (!rooted && d == currentDir.drive) out.components = currentDir.components;
  } else if (!rest.empty() && rest[0] == '\\') {
    out.drive = currentDir.drive;
  } else {
    out = currentDir;
  }

  for (const std::string& part : SplitText(rest, '\\')) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (out.components.empty()) return std::nullopt;
      out.components.pop_back();
      continue;
    }
    if (part.find(':') != std::string::npos) return std::nullopt;  // streams, devices
    out.components.push_back(part);
  }
  return out;
}

bool IsInside(const fs::path& root, const fs::path& p) {
  auto r = root.begin();
  auto i = p.begin();
  for (; r != root.end(); ++r, ++i) {
    if (i == p.end() || *i != *r) return false;
  }
  return true;
}

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// Calls `visit(entry)` for each entry of `dir` but "." and ".." until it
// answers true; plain readdir, as these scans run on every path the machine
// resolves. False when the folder cannot be read.
template <typename Visit>
bool ForEachEntry(const fs::path& dir, Visit visit) {
  const std::unique_ptr<DIR, DirCloser> d(opendir(dir.c_str()));
  if (!d) return false;
  while (const dirent* e = readdir(d.get())) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    if (visit(*e)) break;
  }
  return true;
}

// The entry of `dir` named `name` without regard to case, preferring an exact
// match; `st` gets the entry's own status (a link is not followed).
std::optional<std::string> FindEntry(const fs::path& dir, const std::string& name, bool caseless,
                                     struct stat& st) {
  if (lstat((dir / name).c_str(), &st) == 0) return name;
  if (!caseless) return std::nullopt;
  const std::string folded = FoldCase(name);
  std::optional<std::string> found;
  ForEachEntry(dir, [&](const dirent& e) {
    if (FoldCase(e.d_name) != folded) return false;
    found = e.d_name;
    return true;
  });
  // Unreadable, it is taken as it stands (not as a link).
  if (found && lstat((dir / *found).c_str(), &st) != 0) st = {};
  return found;
}

// As many as the kernel follows before ELOOP.
constexpr int kMaxLinks = 40;

// Walks a path one component at a time from the root, reading every link on
// the way (dangling or not) and following it as the kernel would: a relative
// target from the link's folder, an absolute one from "/", chains included.
// Every step must stay inside the root, so no link can lead out of it.
class Walk {
 public:
  explicit Walk(const fs::path& root) : root_(root), current_(root) {}

  // One component: `caseless` finds it without regard to case (the Windows
  // path's own parts; link targets are followed as spelled). `follow` is
  // false only for a last component that is used as the link itself.
  bool Step(const std::string& part, bool caseless, bool follow) {
    if (part.empty() || part == ".") return true;
    if (part == "..") {
      if (current_ == root_) return false;
      current_ = current_.parent_path();
      return true;
    }
    if (missing_) {
      current_ /= part;
      return true;
    }
    // One lstat per component: it both finds the entry and tells a link.
    struct stat st {};
    const std::optional<std::string> found = FindEntry(current_, part, caseless, st);
    if (!found) {
      missing_ = true;
      current_ /= part;
      return true;
    }
    current_ /= *found;
    if (!S_ISLNK(st.st_mode) || !follow) return true;
    return FollowLink();
  }

  const fs::path& Current() const { return current_; }

 private:
  bool FollowLink() {
    if (++links_ > kMaxLinks) return false;
    std::error_code ec;
    const fs::path target = fs::read_symlink(current_, ec);
    if (ec || target.empty()) return false;
    current_ = current_.parent_path();
    auto it = target.begin();
    if (target.is_absolute()) {
      // Only a target spelled through the root itself (canonical, so free of
      // links) can stay inside.
      for (auto r = root_.begin(); r != root_.end(); ++r, ++it) {
        if (it == target.end() || *it != *r) return false;
      }
      current_ = root_;
    }
    for (; it != target.end(); ++it) {
      if (!Step(it->string(), false, true)) return false;
    }
    return true;
  }

  const fs::path& root_;
  fs::path current_;
  bool missing_ = false;
  int links_ = 0;
};

}  // namespace

std::optional<fs::path> ResolveHost(const fs::path& root, const WinPath& path, bool followLast) {
  Walk walk(root);
  if (!walk.Step(std::string("drive_") + path.drive, false, true)) return std::nullopt;
  for (std::size_t i = 0; i < path.components.size(); ++i) {
    const bool last = i + 1 == path.components.size();
    if (!walk.Step(path.components[i], true, followLast || !last)) return std::nullopt;
  }
  // A link may lead to another drive, never to the machine's own files.
  if (!WinPathOfHost(root, walk.Current())) return std::nullopt;
  return walk.Current();
}

bool CompanionsStayInside(const fs::path& root, const fs::path& host) {
  // A folder is never opened as a file, so nothing creates companions of it;
  // most paths resolved are folders, each scan would read a whole folder.
  struct stat own {};
  if (stat(host.c_str(), &own) == 0 && S_ISDIR(own.st_mode)) return true;
  const std::string name = host.filename().string();
  const fs::path folder = host.parent_path();
  bool inside = true;
  ForEachEntry(folder, [&](const dirent& e) {
    if (std::strncmp(e.d_name, name.c_str(), name.size()) != 0 || e.d_name[name.size()] == '\0') return false;
    bool link = e.d_type == DT_LNK;
    if (e.d_type == DT_UNKNOWN) {
      struct stat st {};
      link = lstat((folder / e.d_name).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    }
    if (!link) return false;
    const auto wp = WinPathOfHost(root, folder / e.d_name);
    inside = wp && ResolveHost(root, *wp, true);
    return !inside;
  });
  return inside;
}

std::optional<WinPath> WinPathOfHost(const fs::path& root, const fs::path& host) {
  if (!IsInside(root, host)) return std::nullopt;
  const fs::path rel = host.lexically_relative(root);
  auto it = rel.begin();
  if (it == rel.end()) return std::nullopt;
  const std::string first = it->string();
  if (first.size() != 7 || first.rfind("drive_", 0) != 0) return std::nullopt;
  WinPath out;
  out.drive = first[6];
  for (++it; it != rel.end(); ++it)
    if (!it->empty() && it->string() != ".") out.components.push_back(it->string());
  return out;
}

}  // namespace vq::sandbox
