// Archive extraction into a host folder (ExtractArchiveToHost) and into a
// machine folder (ExtractArchive on a sandbox machine). After every input
// nothing outside the two target folders has changed: not the sibling
// "outside" folder, not the machine, not the links planted in the host
// target that point out of it. The run options bound each allocation
// (-malloc_limit_mb), so an entry's claimed size cannot become memory.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "archive/archive.h"
#include "fuzz_support.h"
#include "platform/sandbox/sandbox_machine.h"

using namespace vq;
namespace fs = std::filesystem;

namespace {

struct Node {
  fs::file_type type = fs::file_type::none;
  std::uintmax_t size = 0;
  fs::file_time_type written;
  std::string linkTarget;
  bool operator==(const Node&) const = default;
};
using Snapshot = std::map<std::string, Node>;

// Every path under `root` (links not followed), the target folders left out.
Snapshot Take(const fs::path& root, const fs::path& skipA, const fs::path& skipB) {
  Snapshot snapshot;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::none, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::path& p = it->path();
    if (p == skipA || p == skipB) {
      it.disable_recursion_pending();
      Node folder;
      folder.type = fs::file_type::directory;
      snapshot[p.string()] = folder;
      continue;
    }
    Node node;
    node.type = it->symlink_status().type();
    if (node.type == fs::file_type::regular) {
      node.size = it->file_size();
      node.written = it->last_write_time();
    } else if (node.type == fs::file_type::symlink) {
      node.linkTarget = fs::read_symlink(p).string();
    }
    snapshot[p.string()] = node;
  }
  VQ_FUZZ_CHECK(!ec);
  return snapshot;
}

void ReportDifferences(const Snapshot& before, const Snapshot& after) {
  for (const auto& [path, node] : after) {
    const auto was = before.find(path);
    if (was == before.end())
      std::fprintf(stderr, "created outside the target: %s\n", path.c_str());
    else if (!(was->second == node))
      std::fprintf(stderr, "changed outside the target: %s\n", path.c_str());
  }
  for (const auto& [path, node] : before)
    if (!after.contains(path)) std::fprintf(stderr, "removed outside the target: %s\n", path.c_str());
}

// Extraction makes folders and files only; links are never unpacked.
bool OnlyFilesAndFolders(const fs::path& folder, const fs::path& plantedIn) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::none, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::file_type type = it->symlink_status().type();
    if (type == fs::file_type::symlink && it->path().parent_path() == plantedIn) continue;
    if (type != fs::file_type::regular && type != fs::file_type::directory) {
      std::fprintf(stderr, "extraction left a %d at %s\n", static_cast<int>(type), it->path().c_str());
      return false;
    }
  }
  return !ec;
}

void WriteText(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

struct World {
  fuzz::ScratchFolder scratch;
  fs::path outside = scratch.path() / "outside";
  // Deep enough that "../" four times still lands inside the scratch folder.
  fs::path hostTarget = scratch.path() / "host" / "a" / "b" / "target";
  std::unique_ptr<SandboxMachine> machine;
  const std::string winTarget = "C:\\Program Files\\Vantiqo";
  fs::path machineTarget;
  Snapshot baseline;

  World() {
    fs::create_directories(outside / "sub");
    WriteText(outside / "sentinel.txt", "sentinel");
    machine = std::make_unique<SandboxMachine>(scratch.path() / "machine" / "root");
    ResetTargets();
    machineTarget = machine->HostPath(winTarget);
    baseline = Take(scratch.path(), hostTarget, machineTarget);
  }

  // Empty targets; the host one holds links out of it that an entry of the
  // same name must not write through.
  void ResetTargets() {
    std::error_code ec;
    fs::remove_all(hostTarget, ec);
    fs::create_directories(hostTarget);
    fs::create_directory_symlink("../../../../outside", hostTarget / "up");
    fs::create_symlink("../../../../outside/planted.txt", hostTarget / "dangling");
    fs::create_symlink(outside / "sentinel.txt", hostTarget / "sentinel.txt");
    if (machine->FolderExists(winTarget) && !machine->DeleteTree(winTarget)) std::abort();
    if (!machine->CreateFolder(winTarget)) std::abort();
  }
};

World& TheWorld() {
  static World world;
  return world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  World& w = TheWorld();
  const std::string_view bytes = fuzz::AsText(data, size);
  std::size_t lines = 0;
  const ArchiveLog log = [&lines](std::string_view) { ++lines; };

  const ExtractResult toHost = ExtractArchiveToHost(bytes, w.hostTarget, log);
  const ExtractResult toMachine = ExtractArchive(*w.machine, bytes, w.winTarget, log);
  const bool isArchive = ListArchiveEntries(bytes).has_value();
  VQ_FUZZ_CHECK(toHost.opened == isArchive);
  VQ_FUZZ_CHECK(toMachine.opened == isArchive);

  const Snapshot now = Take(w.scratch.path(), w.hostTarget, w.machineTarget);
  if (now != w.baseline) {
    ReportDifferences(w.baseline, now);
    std::abort();
  }
  VQ_FUZZ_CHECK(OnlyFilesAndFolders(w.hostTarget, w.hostTarget));
  VQ_FUZZ_CHECK(OnlyFilesAndFolders(w.machineTarget, {}));
  w.ResetTargets();
  return 0;
}
