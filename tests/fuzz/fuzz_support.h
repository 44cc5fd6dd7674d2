#pragma once
// What the fuzz targets share: a scratch folder for the process, a user
// interface that keeps nothing, and a check that aborts (libFuzzer then saves
// the input) whatever the build type says about assert.
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/user_interface.h"

#define VQ_FUZZ_CHECK(condition)                                                         \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (false)

namespace vq::fuzz {

// A fresh folder under the temporary folder, removed when the process ends
// normally (a crash leaves it for inspection).
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string templ = (std::filesystem::temp_directory_path() / "vq-fuzz-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    path_ = templ;
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Answers every question "No" and forgets every line, so memory stays flat
// over millions of inputs.
class DiscardingUserInterface : public UserInterface {
 public:
  void ShowMessage(std::string_view, std::string_view, MessageKind) override {}
  bool AskYesNo(std::string_view, std::string_view, std::string_view) override { return false; }
  void SetStatus(std::string_view) override {}
  void SetProgressMax(std::int64_t) override {}
  void SetProgress(std::int64_t) override {}
  void AddLogLine(std::string_view line) override { lines_ += line.empty() ? 0 : 1; }
  void AppendDownloadRow(std::string_view, std::string_view, std::string_view) override {}
  int FindDownloadRow(std::string_view) override { return -1; }
  void MarkRowStarted(std::string_view, std::string_view) override {}
  bool MarkRowFinished(std::string_view, bool) override { return false; }
  void RefillGroupList() override {}
  bool ProcessPendingEvents() override { return true; }

 private:
  std::size_t lines_ = 0;
};

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace vq::fuzz
