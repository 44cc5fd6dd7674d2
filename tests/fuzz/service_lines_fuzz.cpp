// The line readers of the service's text answers: the catalogue merged into
// LstGrp, the file list copied into FileVer and walked as the installation's
// first half walks it, and the registration answer's name;value lines written
// to the registry. The first byte picks the answer kind; the rest is its
// body, which gets the digest line the service would add, so every input
// reaches the readers. A kept archive waits in the download folder ("KEPT" in
// a body stands for its digest), links planted in the data folder lead to
// C:\victim and C:\windows, and a sibling "outside" folder holds a sentinel:
// after every input nothing but the installation and data folders (and the
// registry and settings stores) has changed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "common/settings.h"
#include "common/text.h"
#include "crypto/digest.h"
#include "fuzz_support.h"
#include "net/answer_envelope.h"
#include "net/cookie_store.h"
#include "net/service_session.h"
#include "platform/sandbox/sandbox_machine.h"
#include "service/catalogue.h"
#include "service/program_files.h"
#include "service/registration.h"
#include "stores/settings_store.h"
#include "stores/sql_connection.h"
#include "stores/store_operations.h"
#include "system/folders.h"

using namespace vq;

namespace {

LocalTime FixedClock() { return LocalTime{2019, 12, 31, 18, 30, 0}; }

namespace fs = std::filesystem;

// Every path below `root` (links not followed) with its type, size, time and
// link target; the skipped folders and the stores' files left out.
using Snapshot = std::map<std::string, std::string>;
Snapshot Take(const fs::path& root, const std::vector<fs::path>& skipped) {
  Snapshot snapshot;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::none, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::path& p = it->path();
    const std::string name = p.filename().string();
    if (name.rfind("registry.db", 0) == 0 || name.rfind("settings.db", 0) == 0) continue;
    bool skip = false;
    for (const fs::path& s : skipped) skip = skip || p == s;
    if (skip) {
      it.disable_recursion_pending();
      continue;
    }
    const fs::file_type type = it->symlink_status().type();
    std::string state = std::to_string(static_cast<int>(type));
    if (type == fs::file_type::regular)
      state += ":" + std::to_string(it->file_size()) + ":" +
               std::to_string(it->last_write_time().time_since_epoch().count());
    if (type == fs::file_type::symlink) state += ":" + fs::read_symlink(p).string();
    snapshot[p.string()] = state;
  }
  VQ_FUZZ_CHECK(!ec);
  return snapshot;
}

void WriteText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

struct World {
  fuzz::ScratchFolder scratch;
  fuzz::DiscardingUserInterface ui;
  SandboxMachine machine{scratch.path() / "root"};
  Settings settings = Settings::Defaults();
  CookieStore cookies;
  ServiceSession session{"127.0.0.1:9", ProxySettings{}, cookies};
  SqlConnection store;
  ServiceContext ctx{machine, ui, session, settings, false};
  const ProgramFolders folders{"C:\\Program Files\\Ostrel\\vantiqo\\", "C:\\ProgramData\\vantiqo\\"};
  std::string keptDigest;
  std::vector<fs::path> changeable;  // the installation and data folders on the host
  Snapshot baseline;

  World() {
    if (!OpenSettingsStoreAt(scratch.path() / "settings.db", "settings.db", ui, store)) std::abort();
    // Nothing here needs to survive a power cut.
    store.Execute("PRAGMA synchronous = OFF");
    const auto kept =
        BuildArchive({{"Licencja.txt", "licencja\n"}, {"Szablony/raport.htm", "<p>raport</p>\n"}});
    VQ_FUZZ_CHECK(kept.has_value());
    keptDigest = MD5Hex(*kept);
    const fs::path c = machine.Root() / "drive_c";
    const fs::path data = c / "ProgramData" / "vantiqo";
    WriteText(data / "Pobrane" / keptDigest, *kept);
    fs::create_directories(c / "Program Files" / "Ostrel" / "vantiqo");
    WriteText(c / "victim" / "keep.txt", "marker");
    WriteText(c / "windows" / "win.ini", "marker");
    WriteText(scratch.path() / "outside" / "sentinel.txt", "sentinel");
    fs::create_directories(data / "Data");
    fs::create_directory_symlink(c / "victim", data / "Data" / "linked");
    fs::create_symlink(c / "windows" / "win.ini", data / "linked.zip");
    changeable = {machine.HostPath(folders.installFolder), machine.HostPath(folders.dataFolder)};
    baseline = Take(scratch.path(), changeable);
  }

  void CheckNothingElseChanged() const {
    const Snapshot now = Take(scratch.path(), changeable);
    if (now == baseline) return;
    for (const auto& [path, state] : now)
      if (!baseline.contains(path) || baseline.at(path) != state)
        std::fprintf(stderr, "changed: %s\n", path.c_str());
    for (const auto& [path, state] : baseline)
      if (!now.contains(path)) std::fprintf(stderr, "removed: %s\n", path.c_str());
    std::abort();
  }
};

World& TheWorld() {
  static World world;
  return world;
}

// The cut answer as the fetch loop keeps it once the digest matched; nothing
// when a "<END>" inside the body cuts it short of its digest.
std::optional<std::string> Envelope(std::string_view body) {
  const std::string answer = MD5Hex(body) + "\n\r" + std::string(body) + "<END>";
  const std::string cut(CutAtEnd(answer));
  if (!CheckAnswerDigest(cut)) return std::nullopt;
  return cut;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  World& w = TheWorld();
  const auto answer =
      Envelope(ReplaceAll(std::string(fuzz::AsText(data + 1, size - 1)), "KEPT", w.keptDigest));
  if (!answer) return 0;
  // The fetches catch what these throw, but nothing here should throw at all:
  // an exception ends the run as a finding.
  switch (data[0] % 3) {
    case 0: {
      ExecSql(w.store, "DELETE FROM LstGrp");
      ApplyCatalogueAnswer(w.ctx, w.store, *answer, FixedClock);
      break;
    }
    case 1: {
      ExecSql(w.store, "DELETE FROM FileVer");
      StoreFileList(w.ctx, w.store, *answer, FixedClock);
      // Listing mode restores what the kept archive holds, plans the rest.
      std::vector<std::string> plan;
      SyncProgramFiles(w.ctx, w.store, w.folders, false, plan, FixedClock);
      UnsettledProgramFiles(w.ctx, w.store, w.folders);
      w.machine.DeleteTree(w.folders.installFolder);
      w.machine.CreateFolder(w.folders.installFolder);
      break;
    }
    default: {
      const std::string_view lines = SkipDigestLine(*answer);
      if (lines != "0") DopisacDoRejestru(w.machine, lines);
      w.machine.DeleteKey(RegRoot::LocalMachine, kAppKey);
      break;
    }
  }
  w.CheckNothingElseChanged();
  return 0;
}
