// Build-time helper that prepares the payloads carried inside the installer:
//   payload_tool sqlite <out.db> <script.sql>         builds an unkeyed SQLite file from a script
//   payload_tool zip <out.zip> <entry> <file> <mode>  one deflated entry with an octal Unix mode
//   payload_tool embed <out.cpp> [--table <Name>] NAME=<file> ...
//                                                     C++ source with the files as byte arrays,
//                                                     in the table vq::detail::<Name>
//                                                     (kEmbeddedResources by default)
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive.h"

namespace {

bool ReadFile(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  const std::string temp = path + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) return false;
  }
  std::filesystem::rename(temp, path);
  return true;
}

int BuildStore(const std::string& out, const std::string& scriptPath) {
  std::string script;
  if (!ReadFile(scriptPath, script)) {
    std::cerr << "cannot read " << scriptPath << "\n";
    return 1;
  }
  const std::string temp = out + ".part";
  std::filesystem::remove(temp);
  std::filesystem::create_directories(std::filesystem::path(out).parent_path());
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    std::cerr << "cannot create " << temp << "\n";
    sqlite3_close(db);
    return 1;
  }
  char* error = nullptr;
  const int rc = sqlite3_exec(db, script.c_str(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    std::cerr << scriptPath << ": " << (error != nullptr ? error : "error") << "\n";
    sqlite3_free(error);
    sqlite3_close(db);
    return 1;
  }
  sqlite3_close(db);
  std::filesystem::rename(temp, out);
  return 0;
}

int BuildZip(const std::string& out, const std::string& entry, const std::string& input,
             const std::string& modeText) {
  std::string bytes;
  if (!ReadFile(input, bytes)) {
    std::cerr << "cannot read " << input << "\n";
    return 1;
  }
  const auto mode = static_cast<std::uint32_t>(std::strtoul(modeText.c_str(), nullptr, 8));
  const auto zip = vq::BuildArchive({{entry, bytes, mode, true}});
  if (!zip || !WriteFile(out, *zip)) {
    std::cerr << "cannot build " << out << "\n";
    return 1;
  }
  return 0;
}

int BuildSource(const std::string& out, const std::string& tableName, const std::vector<std::string>& specs) {
  std::ostringstream src;
  src << "// Generated at build time by payload_tool; do not edit.\n"
         "#include \"common/embedded_resource_table.h\"\n\n"
         "namespace vq::detail {\n\nextern const EmbeddedResourceData "
      << tableName << "[];\n\nnamespace {\n\n";
  std::vector<std::pair<std::string, std::size_t>> table;
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const auto eq = specs[i].find('=');
    if (eq == std::string::npos) {
      std::cerr << "expected NAME=file: " << specs[i] << "\n";
      return 1;
    }
    const std::string name = specs[i].substr(0, eq);
    std::string bytes;
    if (!ReadFile(specs[i].substr(eq + 1), bytes)) {
      std::cerr << "cannot read " << specs[i].substr(eq + 1) << "\n";
      return 1;
    }
    src << "// " << name << ", " << bytes.size() << " bytes\n";
    src << "alignas(16) const unsigned char kResource" << i << "[] = {";
    for (std::size_t b = 0; b < bytes.size(); ++b) {
      if (b % 24 == 0) src << "\n";
      src << static_cast<unsigned>(static_cast<unsigned char>(bytes[b])) << ",";
    }
    if (bytes.empty()) src << "0";
    src << "\n};\n\n";
    table.emplace_back(name, bytes.size());
  }
  src << "}  // namespace\n\nconst EmbeddedResourceData " << tableName << "[] = {\n";
  for (std::size_t i = 0; i < table.size(); ++i) {
    src << "    {\"" << table[i].first << "\", kResource" << i << ", " << table[i].second << "u},\n";
  }
  src << "    {nullptr, nullptr, 0u},\n};\n\n}  // namespace vq::detail\n";
  if (!WriteFile(out, src.str())) {
    std::cerr << "cannot write " << out << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 3 && args[0] == "sqlite") return BuildStore(args[1], args[2]);
    if (args.size() == 5 && args[0] == "zip") return BuildZip(args[1], args[2], args[3], args[4]);
    if (args.size() >= 4 && args[0] == "embed" && args[2] == "--table")
      return BuildSource(args[1], args[3], std::vector<std::string>(args.begin() + 4, args.end()));
    if (args.size() >= 2 && args[0] == "embed")
      return BuildSource(args[1], "kEmbeddedResources",
                         std::vector<std::string>(args.begin() + 2, args.end()));
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  std::cerr << "usage: payload_tool sqlite|zip|embed ...\n";
  return 2;
}
