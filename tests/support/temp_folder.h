#pragma once
// A fresh folder under the system's temporary folder, removed with all it
// holds when it goes. Each one is new, so tests run in parallel.
#include <filesystem>
#include <string_view>

namespace vq::test {

class TempFolder {
 public:
  // The folder's name starts with "<prefix>-"; throws when it cannot be made.
  explicit TempFolder(std::string_view prefix = "vq");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace vq::test
