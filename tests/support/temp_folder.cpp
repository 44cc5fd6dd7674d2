/*
 * The constructor tries random names until it creates a folder nobody else has, and the destructor
 * removes it with its contents.
 */
#include "temp_folder.h"

#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace vq::test {

// A random name made with create_directory, which fails on an existing one:
// the portable form of mkdtemp.
TempFolder::TempFolder(std::string_view prefix) {
  static constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937_64 random(seed());
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = std::string(prefix) + "-";
    for (int i = 0; i < 10; ++i) name += kDigits[random() % (sizeof(kDigits) - 1)];
    std::error_code ec;
    // False without an error means the folder already exists, so another name is tried; a real
    // error ends the attempts at once.
    if (std::filesystem::create_directory(base / name, ec)) {
      path_ = base / name;
      return;
    }
    if (ec)
      throw std::runtime_error("cannot make a temporary folder in " + base.string() + ": " + ec.message());
  }
  throw std::runtime_error("cannot make a temporary folder in " + base.string());
}

TempFolder::~TempFolder() {
  // The error is ignored, since a destructor must not throw; a folder that cannot be removed
  // stays.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace vq::test
