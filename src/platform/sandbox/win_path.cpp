#include "platform/sandbox/win_path.h"

#include <system_error>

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

// The entry of `dir` named `name` without regard to case, preferring an exact match.
std::optional<std::string> FindEntry(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  if (fs::symlink_status(dir / name, ec).type() != fs::file_type::not_found && !ec) return name;
  const std::string folded = FoldCase(name);
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (FoldCase(entry) == folded) return entry;
  }
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> ResolveHost(const fs::path& root, const WinPath& path, bool followLast) {
  fs::path current = root / (std::string("drive_") + path.drive);
  bool missing = false;
  for (std::size_t i = 0; i < path.components.size(); ++i) {
    const std::string& part = path.components[i];
    if (missing) {
      current /= part;
      continue;
    }
    const auto found = FindEntry(current, part);
    if (!found) {
      missing = true;
      current /= part;
      continue;
    }
    current /= *found;
    std::error_code ec;
    if (!fs::is_symlink(current, ec)) continue;
    const bool last = i + 1 == path.components.size();
    if (last && !followLast) continue;  // the link itself is inside the root
    const fs::path target = fs::weakly_canonical(current, ec);
    if (ec || !IsInside(root, target)) return std::nullopt;
    current = target;
  }
  return current;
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
