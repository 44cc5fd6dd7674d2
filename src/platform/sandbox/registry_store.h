#pragma once
// The sandbox registry and file-attribute metadata, kept in one SQLite file
// (WAL, busy timeout), so several processes and threads can share it;
// commits are not synced one by one (synchronous=NORMAL).
// Key paths here are absolute from a hive: "SOFTWARE\Classes\.zvi".
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/machine.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vq::sandbox {

// Compiled statements kept between calls, by the text they were made from.
using KeptStatements = std::vector<std::pair<const char*, sqlite3_stmt*>>;

enum class Hive { LocalMachine = 1, CurrentUser = 2 };

class RegistryStore {
 public:
  explicit RegistryStore(const std::filesystem::path& file);  // throws MachineError
  ~RegistryStore();
  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;

  bool KeyExists(Hive hive, std::string_view key);
  bool CreateKey(Hive hive, std::string_view key);
  std::optional<RegValue> ReadValue(Hive hive, std::string_view key, std::string_view name);
  bool WriteValue(Hive hive, std::string_view key, const RegValue& value);
  bool DeleteValue(Hive hive, std::string_view key, std::string_view name);
  bool DeleteKey(Hive hive, std::string_view key);
  // Sub-key names in alphabetical order (case-blind), with their stored spelling.
  std::vector<std::string> SubKeys(Hive hive, std::string_view key);
  std::vector<RegValue> Values(Hive hive, std::string_view key);
  // The stored spelling of an existing key path, for listings.
  std::optional<std::string> KeyName(Hive hive, std::string_view key);

  // Attributes of files, keyed by the path relative to the root and checked
  // against the inode, so a file recreated by other means starts plain.
  std::optional<std::uint32_t> FileAttributes(const std::string& relPath, std::uint64_t inode);
  void SetFileAttributes(const std::string& relPath, std::uint64_t inode, std::uint32_t attrs);
  void ForgetFiles(const std::string& relPath);  // the path and everything below it

 private:
  std::optional<std::int64_t> FindKey(Hive hive, std::string_view key);
  std::optional<std::int64_t> FindOrCreateKey(Hive hive, std::string_view key);
  bool Exec(const char* sql);

  std::mutex mutex_;
  sqlite3* db_ = nullptr;
  KeptStatements kept_;  // used under mutex_, like db_
};

// "a\\b\\" -> {"a","b"}; empty parts dropped.
std::vector<std::string> SplitKeyPath(std::string_view key);

}  // namespace vq::sandbox
