// The line readers of the service's text answers: the catalogue merged into
// LstGrp, the file list copied into FileVer and the registration answer's
// name;value lines written to the registry. The first byte picks the answer
// kind; the rest is its body, which gets the digest line the service would
// add, so every input reaches the readers.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/settings.h"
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

struct World {
  fuzz::ScratchFolder scratch;
  fuzz::DiscardingUserInterface ui;
  SandboxMachine machine{scratch.path() / "root"};
  Settings settings = Settings::Defaults();
  CookieStore cookies;
  ServiceSession session{"127.0.0.1:9", ProxySettings{}, cookies};
  SqlConnection store;
  ServiceContext ctx{machine, ui, session, settings, false};

  World() {
    if (!OpenSettingsStoreAt(scratch.path() / "settings.db", "settings.db", ui, store)) std::abort();
    // Nothing here needs to survive a power cut.
    store.Execute("PRAGMA synchronous = OFF");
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
  const auto answer = Envelope(fuzz::AsText(data + 1, size - 1));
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
      break;
    }
    default: {
      const std::string_view lines = SkipDigestLine(*answer);
      if (lines != "0") DopisacDoRejestru(w.machine, lines);
      w.machine.DeleteKey(RegRoot::LocalMachine, kAppKey);
      break;
    }
  }
  return 0;
}
