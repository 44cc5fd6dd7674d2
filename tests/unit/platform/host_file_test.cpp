/*
 * Copies host files block by block with CopyHostFileBlock and checks both the bytes and the
 * reported block sizes. A positive result is the size copied, zero is the end of the source, and
 * negative codes tell whether reading or writing failed. The same copy runs from a regular file
 * and from a pipe, because a pipe cannot be handled in all the ways a file can. Streams are owned
 * by FilePtr, so closing them is also what flushes a target before it is read back.
 */
#include "platform/host_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "temp_folder.h"

namespace vq {
namespace {

namespace fs = std::filesystem;
using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

std::string Bytes(std::size_t size) {
  std::string text(size, '\0');
  // The second term keeps 4096-byte blocks different: i * 7 alone repeats after 256 bytes, but
  // byte 0 is 0 and byte 4096 is 28672 + 16, which is 16 as a char. A block that is repeated or
  // swapped therefore shows.
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(i * 7 + i / 251);
  return text;
}

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Copies block by block until the end; the blocks' sizes.
std::vector<std::int64_t> CopyAll(std::FILE* from, std::FILE* to, std::size_t block) {
  std::vector<std::int64_t> sizes;
  std::vector<char> scratch;
  for (std::int64_t n; (n = CopyHostFileBlock(from, to, block, scratch)) != 0;) {
    // A negative code is stored before the loop stops, so the caller's size check sees the
    // failure.
    sizes.push_back(n);
    if (n < 0) break;
  }
  return sizes;
}

TEST(CopyHostFileBlock, CopiesFromAFileInTheSystemAndFromAPipeThroughMemory) {
  const test::TempFolder folder("vq-host-copy");
  const std::string bytes = Bytes(2 * 4096 + 100);
  { std::ofstream(folder.path() / "source", std::ios::binary) << bytes; }
  FilePtr file(OpenHostFile(folder.path() / "source", "rb"), &std::fclose);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // A pipe's whole content fits its buffer, so it is written before any read.
  ASSERT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  // The reader meets the end of the pipe only when no write end is open; otherwise the last read
  // would wait forever.
  close(ends[1]);
  FilePtr pipeEnd(fdopen(ends[0], "rb"), &std::fclose);
  ASSERT_TRUE(file && pipeEnd);
  for (std::FILE* from : {file.get(), pipeEnd.get()}) {
    const fs::path target = folder.path() / "target";
    FilePtr to(OpenHostFile(target, "wb"), &std::fclose);
    ASSERT_TRUE(to);
    const std::vector<std::int64_t> sizes = CopyAll(from, to.get(), 4096);
    // Closing the target writes out what stdio still buffers, so it must come before ReadAll.
    to.reset();
    EXPECT_EQ(ReadAll(target), bytes);
    // The sizes need not be full blocks, since a pipe may deliver less than asked; a stored
    // failure code fails here.
    for (std::int64_t n : sizes) EXPECT_TRUE(n > 0 && n <= 4096) << n;
  }
}

TEST(CopyHostFileBlock, SaysWhichSideFailed) {
  const test::TempFolder folder("vq-host-copy");
  { std::ofstream(folder.path() / "source", std::ios::binary) << Bytes(5000); }
  std::vector<char> scratch;
  {
    // A target opened only for reading cannot be written.
    FilePtr from(OpenHostFile(folder.path() / "source", "rb"), &std::fclose);
    FilePtr to(OpenHostFile(folder.path() / "source", "rb"), &std::fclose);
    EXPECT_EQ(CopyHostFileBlock(from.get(), to.get(), 4096, scratch), kHostCopyWriteFailed);
  }
  {
    // A source opened only for writing cannot be read.
    FilePtr from(OpenHostFile(folder.path() / "other", "wb"), &std::fclose);
    FilePtr to(OpenHostFile(folder.path() / "target", "wb"), &std::fclose);
    EXPECT_EQ(CopyHostFileBlock(from.get(), to.get(), 4096, scratch), kHostCopyReadFailed);
  }
}

}  // namespace
}  // namespace vq
