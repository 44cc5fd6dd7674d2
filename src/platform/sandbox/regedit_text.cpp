/*
 * Turns registry keys and values into the registry editor's text and applies such text to a
 * machine. Export walks the key tree depth first and writes a bracketed path followed by that
 * key's value lines. Import joins continued lines, checks the header, then handles one line at a
 * time, with the last bracketed key as the target of the value lines after it. The two directions
 * share the escaping and number rules, so a change in how values are written needs its counterpart
 * in the import.
 */
#include "platform/sandbox/regedit_text.h"

#include <cstdio>

#include "common/text.h"

namespace vq {

namespace {

// Backslash and quote get a backslash in front, which ReadQuoted removes again: C:\a is written as
// "C:\\a".
std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string ValueLine(const RegValue& v) {
  std::string line = v.name.empty() ? std::string("@") : Quote(v.name);
  line += '=';
  if (v.kind == RegKind::String) return line + Quote(v.text);
  // A number that fits 32 unsigned bits becomes a dword. Larger and negative ones need the 64-bit
  // form, or their upper half would be lost.
  if (v.number >= 0 && v.number <= 0xFFFFFFFFll) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<unsigned>(v.number));
    return line + buf;
  }
  line += "hex(b):";
  const auto u = static_cast<std::uint64_t>(v.number);
  // Lowest byte first: 4294967296 (0x100000000) becomes 00,00,00,00,01,00,00,00, and -1 becomes
  // eight times ff.
  for (int i = 0; i < 8; ++i) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned>((u >> (8 * i)) & 0xFF));
    line += (i ? "," : "");
    line += buf;
  }
  return line;
}

// shownPath is the text for the brackets and begins with the root's name, while keyPath is what
// the machine is asked for and is empty at the root. The two grow together on the way down; the
// test for an empty keyPath keeps a leading backslash out of the first level.
void ExportTree(const Machine& m, RegRoot root, const std::string& shownPath, const std::string& keyPath,
                std::string& out) {
  out += "[" + shownPath + "]\n";
  for (const auto& v : m.Values(root, keyPath)) out += ValueLine(v) + "\n";
  out += "\n";
  for (const auto& sub : m.SubKeys(root, keyPath))
    ExportTree(m, root, shownPath + "\\" + sub, keyPath.empty() ? sub : keyPath + "\\" + sub, out);
}

// "HKEY_X\a\b" -> root and "a\b".
std::optional<std::pair<RegRoot, std::string>> SplitFullKey(std::string_view full) {
  std::string_view t = TrimText(full);
  while (!t.empty() && t.back() == '\\') t.remove_suffix(1);
  // Without a backslash sep is npos, so the whole text is taken as the root's name and the path
  // stays empty.
  const auto sep = t.find('\\');
  const auto root = RegRootFromName(t.substr(0, sep));
  if (!root) return std::nullopt;
  return std::make_pair(*root,
                        sep == std::string_view::npos ? std::string() : std::string(t.substr(sep + 1)));
}

// Reads a quoted text at s[i] (which is '"'); advances i past the closing quote.
std::optional<std::string> ReadQuoted(std::string_view s, std::size_t& i) {
  std::string out;
  for (++i; i < s.size(); ++i) {
    // The character after a backslash is taken as it stands, so an escaped quote does not end the
    // text. Running out of input before a closing quote gives std::nullopt.
    if (s[i] == '\\' && i + 1 < s.size()) {
      out += s[++i];
    } else if (s[i] == '"') {
      ++i;
      return out;
    } else {
      out += s[i];
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ExportRegistry(const Machine& machine, std::string_view key) {
  std::string out = "Windows Registry Editor Version 5.00\n\n";
  if (TrimText(key).empty()) {
    for (RegRoot r : {RegRoot::ClassesRoot, RegRoot::CurrentUser, RegRoot::LocalMachine})
      ExportTree(machine, r, std::string(RegRootName(r)), "", out);
    return out;
  }
  const auto split = SplitFullKey(key);
  if (!split) return std::nullopt;
  const auto& [root, path] = *split;
  // A bare root skips the existence check and is exported even when it holds nothing.
  if (!path.empty() && !machine.KeyExists(root, path)) return std::nullopt;
  ExportTree(machine, root, std::string(RegRootName(root)) + (path.empty() ? "" : "\\" + path), path, out);
  return out;
}

// Lines take effect as they are read and the first error ends the import, so the changes made by
// earlier lines stay.
std::optional<std::string> ImportRegistry(Machine& machine, std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // Join continuation lines (a trailing backslash outside quotes, as hex data uses).
  std::vector<std::string> lines;
  std::string pending;
  for (std::string raw : SplitText(text, '\n')) {
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    std::string_view t = TrimText(raw);
    if (!pending.empty()) {
      pending += std::string(t);
    } else {
      pending = std::string(t);
    }
    if (!pending.empty() && pending.back() == '\\' && pending.find('"') == std::string::npos) {
      pending.pop_back();
      continue;
    }
    lines.push_back(pending);
    pending.clear();
  }
  // Text whose last line ended in a continuation backslash is still waiting here.
  if (!pending.empty()) lines.push_back(pending);

  // Blank lines may come before the header, but a comment may not: the first line with text must
  // be one of the two headers.
  std::size_t n = 0;
  while (n < lines.size() && lines[n].empty()) ++n;
  if (n == lines.size() || (lines[n] != "Windows Registry Editor Version 5.00" && lines[n] != "REGEDIT4"))
    return std::string("not a registry file (missing \"Windows Registry Editor Version 5.00\")");

  std::optional<std::pair<RegRoot, std::string>> current;
  for (std::size_t i = n + 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const std::string where = "line " + std::to_string(i + 1) + ": ";
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      if (line.back() != ']') return where + "unclosed key";
      // The brackets, and the minus of a deletion, are cut off by position: "[-KEY]" has 6
      // characters, so 3 are taken from index 2; "[KEY]" has 5, so 3 are taken from index 1.
      const bool remove = line.size() > 1 && line[1] == '-';
      const auto key =
          SplitFullKey(std::string_view(line).substr(remove ? 2 : 1, line.size() - (remove ? 3 : 2)));
      if (!key) return where + "unknown root key";
      if (remove) {
        // A bare root is left alone, and the result is not looked at, so deleting a key that does
        // not exist is no error.
        if (!key->second.empty()) machine.DeleteKey(key->first, key->second);
        // No key is current after a deletion; a value line that follows is refused until another
        // key is opened.
        current.reset();
        continue;
      }
      // The key is created even if no value lines follow, which lets exported empty keys come
      // back.
      if (!key->second.empty() && !machine.CreateKey(key->first, key->second))
        return where + "cannot create the key (rights?)";
      current = key;
      continue;
    }
    if (!current) return where + "value outside a key";
    std::size_t p = 0;
    std::string name;
    if (line[0] == '@') {
      p = 1;
    } else if (line[0] == '"') {
      auto q = ReadQuoted(line, p);
      if (!q) return where + "bad value name";
      name = *q;
    } else {
      return where + "unexpected text";
    }
    if (p >= line.size() || line[p] != '=') return where + "missing '='";
    const std::string_view data = TrimText(std::string_view(line).substr(p + 1));
    bool ok = true;
    // An unquoted minus deletes the value; a missing one is no error. The string "-" arrives with
    // its quotes and goes to the next branch.
    if (data == "-") {
      machine.DeleteValue(current->first, current->second, name);
    } else if (!data.empty() && data[0] == '"') {
      std::size_t q = 0;
      const auto value = ReadQuoted(data, q);
      if (!value) return where + "unclosed string";
      ok = machine.WriteString(current->first, current->second, name, *value);
    } else if (data.rfind("dword:", 0) == 0) {
      unsigned long v = 0;
      try {
        v = std::stoul(std::string(data.substr(6)), nullptr, 16);
      } catch (const std::exception&) {
        return where + "bad dword";
      }
      // The number stays unsigned: dword:ffffffff is stored as 4294967295, not -1, which is the
      // range ValueLine writes as a dword.
      ok = machine.WriteInteger(current->first, current->second, name,
                                static_cast<std::int64_t>(v & 0xFFFFFFFFul));
    } else if (data.rfind("hex(b):", 0) == 0) {
      const auto bytes = SplitText(data.substr(7), ',');
      if (bytes.size() != 8) return where + "bad qword";
      std::uint64_t v = 0;
      try {
        // Starting at the last byte undoes the lowest-first order: for 00,00,00,00,01,00,00,00 v
        // becomes 1 at b = 4, and four more shifts by 8 make it 0x100000000.
        for (int b = 7; b >= 0; --b)
          v = (v << 8) | (std::stoul(std::string(TrimText(bytes[b])), nullptr, 16) & 0xFF);
      } catch (const std::exception&) {
        return where + "bad qword";
      }
      ok = machine.WriteInteger(current->first, current->second, name, static_cast<std::int64_t>(v));
    } else {
      return where + "unsupported value type";
    }
    if (!ok) return where + "cannot write the value (rights?)";
  }
  return std::nullopt;
}

}  // namespace vq
