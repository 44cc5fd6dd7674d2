/*
 * Ties a uniquely named folder under the system's temporary directory to the lifetime of an
 * object, whose / operator gives the paths of files in it.
 */
#pragma once
// A fresh folder per test, removed afterwards, so tests run in parallel.
#include <filesystem>
#include <random>
#include <string>

namespace vq::test {

class TempFolder {
 public:
  TempFolder() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("vq_stores_" + std::to_string(rd()) + "_" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the program.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  // Two copies would share one folder, and the first destroyed would delete it for both.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace vq::test
