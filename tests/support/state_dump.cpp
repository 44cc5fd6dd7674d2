// vq_state_dump: an installation's state as text that two machines' runs can
// be compared by, line for line.
//   vq_state_dump store FILE [--moment TABLE.COLUMN]...
//       the settings store opened as the installer opens it (keyed with the
//       store password, else plain): whether it is keyed, its schema, then
//       every row of every table in rowid order.
//   vq_state_dump reg FILE [--moment KEY NAME]...
//       a registry editor export (UTF-16 with its byte-order mark, as Windows'
//       "reg export" writes it, or UTF-8): every key, then every value as
//       key, name, type and data, sorted. Key paths and value names are
//       compared without regard to case, as Windows compares them.
// A column or value named by --moment holds a date or time of the run: each
// run of digits in it shows as "#", so that its form is still compared. A
// name that matches nothing is an error, so that a stale list hides nothing.
#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/settings.h"
#include "crypto/digest.h"
#include "stores/sql_connection.h"
#include "stores/store_operations.h"

namespace {

// Status 2 means a wrong command line; the dumps return 1 for a failure or an unmatched --moment
// name, else 0.
int Usage() {
  std::cerr << "usage: vq_state_dump store FILE [--moment TABLE.COLUMN]...\n"
               "       vq_state_dump reg FILE [--moment KEY NAME]...\n";
  return 2;
}

// Folds ASCII letters only and ignores the locale, so the bytes of longer UTF-8 sequences pass
// through unchanged.
std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
  return s;
}

// Tabs, line breaks and backslashes escaped, so that one value stays one field.
std::string Escaped(const std::string& s) {
  std::string out;
  for (const char c : s) {
    switch (c) {
      // The backslash is doubled too, so that a real line break and the two characters "\n" in a
      // value stay distinct.
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Writes "#" at the first digit of a run and drops the rest: "2024-05-17 8:30" becomes "#-#-#
// #:#", and so does the same text with "08:30".
std::string Moment(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
      out += text[i];
    } else if (i == 0 || !std::isdigit(static_cast<unsigned char>(text[i - 1]))) {
      out += '#';
    }
  }
  return out;
}

// The bytes are read as unsigned, since a negative char would give an index outside the digits.
// 0xAB gives digits[10] and digits[11], "ab".
std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Goes by the type SQLite stored for this value, not the column's declared type, so the number 5
// and the text '5' show differently.
std::string ColumnValue(vq::SqlStatement& row, int column) {
  switch (sqlite3_column_type(row.Handle(), column)) {
    case SQLITE_NULL:
      return "NULL";
    case SQLITE_INTEGER:
      return std::to_string(row.ColumnInt(column));
    case SQLITE_FLOAT: {
      char buffer[40];
      // Seventeen significant digits tell any two doubles apart; 0.1 shows as 0.10000000000000001.
      std::snprintf(buffer, sizeof buffer, "%.17g", row.ColumnDouble(column));
      return buffer;
    }
    case SQLITE_BLOB:
      return "x'" + Hex(row.ColumnBlob(column)) + "'";
    default:
      return "'" + Escaped(row.ColumnText(column)) + "'";
  }
}

// Tries one key, or none. On success the store stays open for the caller; on failure it is closed,
// ready for another try.
bool Readable(const std::string& file, const std::optional<std::string>& key, vq::SqlConnection& store) {
  try {
    vq::SqlOpenOptions options;
    options.create = false;
    options.key = key;
    store = vq::SqlConnection::Open(file, options);
    // SQLite can open a file without reading it, so a wrong key may show only at the first query.
    // Listing the tables forces that read.
    vq::ListTables(store);
    return true;
  } catch (const std::exception&) {
    store.Close();
    return false;
  }
}

// The moments are a copy because each name is crossed off once its column is found; what is left
// at the end matched nothing.
int DumpStore(const std::string& file, std::set<std::string> moments) {
  vq::SqlConnection store;
  const std::string key = vq::MD5Hex(vq::Settings::FromEnvironment().regStorePassword);
  bool keyed = true;
  if (!Readable(file, key, store)) {
    keyed = false;
    if (!Readable(file, std::nullopt, store)) {
      std::cerr << file << ": not readable with the store key nor without one\n";
      return 1;
    }
  }
  std::cout << "keyed: " << (keyed ? "yes" : "no") << "\n";
  std::vector<std::string> tables;
  {
    // Sorted by type and name, so the order in which tables were created makes no difference.
    vq::SqlStatement schema(store, "SELECT type, name, sql FROM sqlite_master ORDER BY type, name");
    while (schema.Step()) {
      const std::string type = schema.ColumnText(0), name = schema.ColumnText(1);
      std::cout << "schema\t" << type << "\t" << name << "\t" << Escaped(schema.ColumnText(2)) << "\n";
      // SQLite's own tables, such as sqlite_sequence, show in the schema lines but their rows are
      // not dumped.
      if (type == "table" && name.rfind("sqlite_", 0) != 0) tables.push_back(name);
    }
  }
  for (const auto& table : tables) {
    // The brackets let a table name hold spaces or be an SQL keyword.
    vq::SqlStatement rows(store, "SELECT * FROM [" + table + "] ORDER BY rowid");
    std::size_t count = 0;
    while (rows.Step()) {
      ++count;
      std::string line = table;
      for (int c = 0; c < rows.ColumnCount(); ++c) {
        const std::string column = rows.ColumnName(c);
        const std::string value = ColumnValue(rows, c);
        // The names were put in upper case by main, so the lookup folds as well. Moment works on
        // the finished text: '2024-05-17' keeps its quotes as '#-#-#', and NULL stays NULL.
        line += "\t" + column + "=" + (moments.count(Upper(table + "." + column)) ? Moment(value) : value);
      }
      std::cout << line << "\n";
    }
    // Done after the rows rather than among them, so that a column of an empty table still counts
    // as found.
    for (int c = 0; c < rows.ColumnCount(); ++c) moments.erase(Upper(table + "." + rows.ColumnName(c)));
    std::cout << "rows\t" << table << "\t" << count << "\n";
  }
  for (const auto& name : moments) std::cerr << file << ": no column " << name << "\n";
  return moments.empty() ? 0 : 1;
}

// UTF-16LE (with its byte-order mark) to UTF-8; other text is taken as UTF-8.
std::string Utf8Text(const std::string& bytes) {
  // Without the UTF-16 mark only a UTF-8 mark is cut off; left in place, it would spoil the
  // comparison with the export's first line.
  if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
      static_cast<unsigned char>(bytes[1]) != 0xFE)
    return bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? bytes.substr(3) : bytes;
  std::u16string units;
  // Starts behind the mark and joins two bytes, low one first; an odd last byte is ignored.
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
    units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                   (static_cast<unsigned char>(bytes[i + 1]) << 8));
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    // A high surrogate takes the next unit with it: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
    // = 0x1F600.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size())
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // Two bytes carry 5 and 6 bits: U+00E9 becomes C3 A9. The longer forms below add further
      // groups of 6 bits.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Reads a quoted text at s[i] (which is '"'); advances i past the closing quote.
std::optional<std::string> ReadQuoted(const std::string& s, std::size_t& i) {
  std::string out;
  for (++i; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      const char c = s[++i];
      // An escaped quote or backslash stands for itself, so it cannot end the text.
      out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == '0' ? '\0' : c;
    } else if (s[i] == '"') {
      ++i;
      return out;
    } else {
      out += s[i];
    }
  }
  // The closing quote never came.
  return std::nullopt;
}

// "01,00,ff" gives three bytes. Empty items are skipped, so an empty list is valid and gives no
// bytes; an item that is not exactly two hex digits fails the whole list.
std::optional<std::string> HexBytes(const std::string& list) {
  std::string bytes;
  std::stringstream in(list);
  std::string item;
  while (std::getline(in, item, ',')) {
    if (item.empty()) continue;
    if (item.size() != 2 || !std::isxdigit(static_cast<unsigned char>(item[0])) ||
        !std::isxdigit(static_cast<unsigned char>(item[1])))
      return std::nullopt;
    bytes += static_cast<char>(std::stoul(item, nullptr, 16));
  }
  return bytes;
}

// REG_EXPAND_SZ and REG_MULTI_SZ data: UTF-16LE, shown as UTF-8 with "\0" between strings.
std::string Utf16Data(const std::string& bytes) {
  // The mark put in front makes Utf8Text take the bytes as UTF-16. The closing zeros are then
  // dropped, so "a", 0, "b", 0, 0 shows as a\0b.
  std::string text = Utf8Text("\xFF\xFE" + bytes);
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return Escaped(text);
}

// "type\tdata" of a value's data as the export writes it.
std::optional<std::string> ValueData(const std::string& data) {
  if (!data.empty() && data[0] == '"') {
    std::size_t i = 0;
    const auto text = ReadQuoted(data, i);
    // Text after the closing quote makes the value invalid.
    if (!text || i != data.size()) return std::nullopt;
    return "REG_SZ\t" + Escaped(*text);
  }
  if (data.rfind("dword:", 0) == 0) {
    const std::string digits = data.substr(6);
    // Exactly eight digits are required: "dword:0000000a" gives 10. The check also keeps stoul
    // from seeing signs or blanks.
    if (digits.size() != 8 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      return std::nullopt;
    return "REG_DWORD\t" + std::to_string(std::stoul(digits, nullptr, 16));
  }
  std::string type = "REG_BINARY";
  std::size_t colon = 0;
  if (data.rfind("hex:", 0) == 0) {
    // From here on colon must end up at the ":" itself. "hex:" has it at 3; for "hex(2):" the
    // search finds ")" at 5, the number is the one character from 4, and the step below moves on
    // to 6.
    colon = 3;
  } else if (data.rfind("hex(", 0) == 0 && (colon = data.find("):")) != std::string::npos) {
    const std::string number = data.substr(4, colon - 4);
    // Other types keep their number, so "hex(5)" shows as it stands.
    type = number == "2"   ? "REG_EXPAND_SZ"
           : number == "7" ? "REG_MULTI_SZ"
           : number == "b" ? "REG_QWORD"
           : number == "0" ? "REG_NONE"
                           : "hex(" + number + ")";
    ++colon;
  } else {
    return std::nullopt;
  }
  const auto bytes = HexBytes(data.substr(colon + 1));
  if (!bytes) return std::nullopt;
  if (type == "REG_EXPAND_SZ" || type == "REG_MULTI_SZ") return type + "\t" + Utf16Data(*bytes);
  // The lowest byte comes first, so the loop starts from the last: 10,00,00,00,00,00,00,00 gives
  // 16. Data of another length shows as plain hex.
  if (type == "REG_QWORD" && bytes->size() == 8) {
    unsigned long long v = 0;
    for (int b = 7; b >= 0; --b) v = (v << 8) | static_cast<unsigned char>((*bytes)[b]);
    return type + "\t" + std::to_string(v);
  }
  return type + "\t" + Hex(*bytes);
}

// Each moment maps to whether a value has matched it; the map is a copy, marked during the reading
// and checked at the end.
int DumpRegistry(const std::string& file, std::map<std::pair<std::string, std::string>, bool> moments) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << file << "\n";
    return 1;
  }
  std::stringstream raw;
  raw << in.rdbuf();
  // Joins the continuation lines of long hex data.
  std::vector<std::string> lines;
  std::string pending;
  std::stringstream text(Utf8Text(raw.str()));
  for (std::string line; std::getline(text, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto first = line.find_first_not_of(" \t");
    pending += first == std::string::npos ? std::string() : line.substr(pending.empty() ? 0 : first);
    // Only lines with hex data are continued, so another line ending in a backslash stays on its
    // own.
    if (!pending.empty() && pending.back() == '\\' && pending.find("=hex") != std::string::npos) {
      pending.pop_back();
      continue;
    }
    lines.push_back(pending);
    pending.clear();
  }
  if (lines.empty() || lines[0] != "Windows Registry Editor Version 5.00") {
    std::cerr << file << ": not a registry export\n";
    return 1;
  }
  std::vector<std::string> out;
  std::string key;
  for (std::size_t n = 1; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[' && line.back() == ']') {
      key = Upper(line.substr(1, line.size() - 2));
      // The key gets a line of its own, so that a key without values is compared too.
      out.push_back(key);
      continue;
    }
    std::size_t i = 0;
    std::string name;
    // "@" is the key's default value; the name stays empty and i points at the "=".
    if (line[0] == '@') {
      i = 1;
    } else if (line[0] == '"') {
      const auto quoted = ReadQuoted(line, i);
      // With no closing quote, i goes to the end so that the check for "=" fails and the line is
      // reported.
      if (!quoted) i = line.size();
      name = quoted.value_or("");
    }
    std::optional<std::string> data;
    // Data stays empty for a value ahead of the first key, without "=" or in a form ValueData does
    // not know; each ends the dump before anything is printed.
    if (!key.empty() && i < line.size() && line[i] == '=') data = ValueData(line.substr(i + 1));
    if (!data) {
      std::cerr << file << ": line " << n + 1 << " not understood: " << line << "\n";
      return 1;
    }
    // The default value is therefore named to --moment as "@".
    const std::string shownName = line[0] == '@' ? "@" : Upper(name);
    const auto moment = moments.find({key, shownName});
    if (moment != moments.end()) {
      moment->second = true;
      // Type and data go through together; a type name such as REG_SZ has no digits to lose.
      data = Moment(*data);
    }
    out.push_back(key + "\t" + shownName + "\t" + *data);
  }
  // Sorting removes the export's own order. A key's line is the start of its values' lines, so it
  // comes ahead of them.
  std::sort(out.begin(), out.end());
  for (const auto& line : out) std::cout << line << "\n";
  int status = 0;
  for (const auto& [name, used] : moments) {
    if (used) continue;
    std::cerr << file << ": no value " << name.second << " under " << name.first << "\n";
    status = 1;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 2) return Usage();
  try {
    if (args[0] == "store") {
      std::set<std::string> moments;
      // Options come in pairs after the command and the file; in the reg branch they come in
      // threes.
      for (std::size_t i = 2; i < args.size(); i += 2) {
        if (args[i] != "--moment" || i + 1 >= args.size()) return Usage();
        moments.insert(Upper(args[i + 1]));
      }
      return DumpStore(args[1], moments);
    }
    if (args[0] == "reg") {
      std::map<std::pair<std::string, std::string>, bool> moments;
      for (std::size_t i = 2; i < args.size(); i += 3) {
        if (args[i] != "--moment" || i + 2 >= args.size()) return Usage();
        // Upper case, to match the keys and names that DumpRegistry folds; false until a value
        // matches.
        moments[{Upper(args[i + 1]), Upper(args[i + 2])}] = false;
      }
      return DumpRegistry(args[1], moments);
    }
  } catch (const std::exception& e) {
    std::cerr << "vq_state_dump: " << e.what() << "\n";
    return 1;
  }
  return Usage();
}
