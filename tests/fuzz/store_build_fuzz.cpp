// The group data store built from a data archive, with both record sizes:
// the header the build reports is the header the store holds, and the store
// has one block per entry read.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "archive/archive.h"
#include "downloader/group_store.h"
#include "downloader/store_builder.h"
#include "fuzz_support.h"

using namespace vq;

namespace {

fuzz::ScratchFolder& Scratch() {
  static fuzz::ScratchFolder scratch;
  return scratch;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path storeFile = Scratch().path() / "data.db";
  const std::string_view bytes = fuzz::AsText(data, size);
  const auto names = ListArchiveEntries(bytes);
  std::size_t lines = 0;
  StoreBuildLog log;
  log.detail = [&lines](std::string_view) { ++lines; };
  log.failure = [&lines](std::string_view) { ++lines; };
  StoreBuildOptions options;
  options.decimalSeparator = ",";
  options.threads = 1;  // the same input always takes the same path

  for (const int recordSize : {4, 20}) {
    auto header = std::make_unique<GroupHeader>();
    const bool built =
        BuildGroupStore(storeFile, recordSize, std::as_bytes(std::span(data, size)), *header, log, options);
    VQ_FUZZ_CHECK(!built || names.has_value());
    std::error_code ec;
    const std::uint64_t fileSize = std::filesystem::file_size(storeFile, ec);
    VQ_FUZZ_CHECK(!ec);
    if (names) {
      const int blocks = static_cast<int>(std::min<std::size_t>(names->size(), kHeaderSlots));
      // An archive libzip opens gets its full-size store, whatever its entries hold.
      VQ_FUZZ_CHECK(fileSize == GroupStoreSize(recordSize, blocks) || (!built && fileSize == 0));
      for (int k = blocks; k < kHeaderSlots; ++k) VQ_FUZZ_CHECK((*header)[k] == IndexSlot{});
    }
    VQ_FUZZ_CHECK(ReadGroupHeader(storeFile) == *header);
  }
  std::filesystem::remove(storeFile);
  return 0;
}
