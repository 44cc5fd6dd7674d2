// The downloader thread end to end against the stand-in service on a fresh
// sandbox machine.
#include "downloader/downloader_thread.h"

#include <gtest/gtest.h>

#include <atomic>

#include "common/code_page.h"
#include "crypto/digest.h"
#include "downloader_fixture.h"

namespace vq {
namespace {

// Runs complete downloader threads and checks what they leave behind: the run log file, the LstGrp
// rows, and the calls recorded by the user interface and the service. A test adds its groups
// first, then builds a thread, runs it with Execute on the test's own thread or with Start and
// Wait, and reads the log afterwards. Test and thread work on the same settings store file, so the
// test opens it through connections of its own. The encryption test calls OpenThreadStore directly
// instead of running a thread.
constexpr const char* kAppKey = "SOFTWARE\\Ostrel\\vantiqo\\";

class DownloaderThread : public DownloaderFixture {
 protected:
  // The delete must come before Close, because it runs on store_. Closing then leaves the settings
  // file to the thread and to the connections the tests open. The depth reset makes the tab counts
  // expected in the log start from a known level.
  DownloaderThread() {
    ExecSqlChecked("DELETE FROM LstGrp");
    store_.Close();
    appSettings_ = Settings::FromEnvironment();
    appSettings_.serviceHost = service_->ServiceHost();
    RunLog::ResetSectionDepthForTesting();
  }

  void ExecSqlChecked(const std::string& sql) { store_.Execute(sql); }
  // Opens its own connection because the constructor has closed store_. NP and NZ start at '5' and
  // OnSRV at 0, so a test can tell that a run changed them. wl selects the group: 1 has it
  // downloaded, 0 leaves it out.
  void AddGroup(const std::string& name, int wl, const std::string& g6 = "0") {
    SqlConnection s = SqlConnection::Open(StoreFile());
    SqlStatement q(s,
                   "INSERT INTO LstGrp (Name, G3, G6, WL, NP, NZ, OnSRV) VALUES (?, ?, ?, ?, '5', '5', 0)");
    q.BindText(1, name).BindText(2, name + " (PL)").BindText(3, g6).BindInt(4, wl);
    q.Run();
  }
  fs::path StoreFile() { return machine_.HostPath(std::string(kDataFolder) + "Settings\\settings.db"); }

  std::unique_ptr<TPobieracz> MakeThread(bool silent = false) {
    auto t = std::make_unique<TPobieracz>(machine_, &ui_, cookies_, appSettings_);
    t->properties.DataFolder = kDataFolder;
    t->properties.Silent = silent;
    // The dashes and colons of this name do not reach the disk: RunLines finds the same log as
    // Install_20200102_101112.xml.
    t->SetLogFileName("\\Log\\Install_2020-01-02_10:11:12.xml");
    return t;
  }
  // The run log as (tabs, message) pairs.
  std::vector<std::pair<int, std::string>> RunLines() {
    // If the log was never written, the stream fails to open and the result is empty, so callers
    // check the size before they use back().
    std::ifstream in(machine_.HostPath(std::string(kDataFolder) + "Log\\Install_20200102_101112.xml"),
                     std::ios::binary);
    std::vector<std::pair<int, std::string>> lines;
    std::string line;
    while (std::getline(in, line)) {
      // Binary mode keeps the CR of each line end; left in place, it would defeat the exact
      // comparison in Has.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Text before the first tab is dropped, and the length of the tab run is the nesting depth:
      // two tabs before "<P>Wczytaj_Grupy" give {2, "<P>Wczytaj_Grupy"}. Lines without a tab are
      // skipped.
      std::size_t tab = line.find('\t');
      if (tab == std::string::npos) continue;
      std::size_t end = tab;
      while (end < line.size() && line[end] == '\t') ++end;
      // The file is in the machine's ANSI code page.
      lines.emplace_back(static_cast<int>(end - tab), FromAnsi(line.substr(end), machine_.AnsiCodePage()));
    }
    return lines;
  }
  // Compares whole messages, so lines that end in a varying part, such as the thread's closing
  // line, are matched by prefix in the tests instead.
  bool Has(const std::vector<std::pair<int, std::string>>& lines, const std::string& message) {
    for (const auto& l : lines)
      if (l.second == message) return true;
    return false;
  }

  Settings appSettings_;
};

TEST_F(DownloaderThread, RunLogOfOneGroupAkcje) {
  AddGroup("Akcje", 1, "1");
  AddGroup("Fundusze", 0);
  auto t = MakeThread();
  t->Execute();
  const auto lines = RunLines();
  const std::vector<std::pair<int, std::string>> expected = {
      {1, "<P>Thread 172032"},
      {2, "<P>Wczytaj_Grupy"},
      {2, "</P>Wczytaj_Grupy"},
      {2, "<P>PobierzLstInw"},
      {3, "Count of IndeksOfLst: 0"},
      {3, "* * * * * * * * Sprawdzam * * * * * * * * Akcje"},
      {3, "<P>Pobierz Dane New: Akcje NewZIP : -1"},
      {4, "<P>GetZIPIdx"},
      {5, "<P>PobierzIdxFull"},
  };
  // Strictly more lines than expected, which keeps both the indexing in the loop and the later
  // back() within bounds.
  ASSERT_GT(lines.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(lines[i].first, expected[i].first) << i;
    // rfind with position 0 matches only at the start, so a message may go on after the expected
    // text.
    EXPECT_EQ(lines[i].second.rfind(expected[i].second, 0), 0u) << lines[i].second;
  }
  std::string failures;
  // A successful full download is itself logged with the EXCEPT prefix, so the collected text must
  // hold exactly that one line rather than be empty.
  for (const auto& l : lines)
    if (l.second.rfind("EXCEPT", 0) == 0) failures += l.second + "\n";
  EXPECT_EQ(failures, "EXCEPT Line 4889: pobrałem Full\n");
  EXPECT_TRUE(Has(lines, "Sprawdzone dane : Akcje"));
  EXPECT_TRUE(Has(lines, "Timer: 3600000"));
  EXPECT_EQ(lines.back().first, 1);
  EXPECT_EQ(lines.back().second.rfind("</P>Thread ", 0), 0u);

  // The group row: NP, NZ, OnSRV set, the catalogue's G6 kept.
  SqlConnection s = SqlConnection::Open(StoreFile());
  // The row went in with NP and NZ '5' and OnSRV 0, so the values 0, 0 and 1 can only come from
  // the run.
  SqlStatement q(s, "SELECT NP, NZ, OnSRV, G3, G6 FROM LstGrp WHERE Name = 'Akcje'");
  ASSERT_TRUE(q.Step());
  EXPECT_EQ(q.ColumnText(0), "0");
  EXPECT_EQ(q.ColumnText(1), "0");
  EXPECT_EQ(q.ColumnInt(2), 1);
  EXPECT_EQ(q.ColumnText(3), "Akcje (PL)");
  EXPECT_EQ(q.ColumnText(4), "1");
  EXPECT_TRUE(machine_.FileExists(std::string(kDataFolder) + "Data\\Akcje\\data.db"));
}

TEST_F(DownloaderThread, NoSelectedGroupAndAutoUpdateOff) {
  AddGroup("Fundusze", 0);
  auto t = MakeThread();
  t->Execute();
  auto lines = RunLines();
  // The logged number is one less than the count of selected groups: -1 for none here, 0 for the
  // single group of the test before.
  EXPECT_TRUE(Has(lines, "Count of IndeksOfLst: -1"));
  EXPECT_TRUE(Has(lines, "Timer: 7200000"));

  auto off = MakeThread();
  off->properties.AutoUpdate = false;
  off->Execute();
  lines = RunLines();
  EXPECT_TRUE(Has(lines, "Aktualizacja automatyczna wylaczona"));
  // The service's record covers both runs, so this also shows that the first one, with nothing
  // selected, sent nothing.
  EXPECT_TRUE(service_->RecordLines().empty()) << "no request at all";
}

TEST_F(DownloaderThread, SilentRunOnItsThreadNeverCallsTheUi) {
  AddGroup("Akcje", 1);
  auto t = MakeThread(true);
  // Atomic because the callback may run on the downloader's thread while the test's thread owns
  // the variable.
  std::atomic<bool> finished{false};
  t->OnTerminate = [&] { finished = true; };
  t->Start();
  t->Wait();
  EXPECT_TRUE(finished);
  EXPECT_TRUE(ui_.Calls().empty());
  EXPECT_TRUE(Has(RunLines(), "EXCEPT Line 4889: pobrałem Full"));
}

TEST_F(DownloaderThread, EncryptedStoreIsDecryptedUnlessEncryptIsOne) {
  AddGroup("Akcje", 0);
  AddGroup("Fundusze", 0);
  const std::string key = MD5Hex(appSettings_.regStorePassword);
  {
    // Encrypt the prepared store with the thread's key.
    SqlConnection plain = SqlConnection::Open(StoreFile());
    // Attaching a new file with a key creates an empty encrypted database, and sqlcipher_export
    // then copies the whole plain store into it. Both statements and the connection end with the
    // block, before the rename puts the copy in the store's place.
    SqlStatement attach(plain, "ATTACH DATABASE ?1 AS enc KEY ?2");
    attach.BindText(1, StoreFile().string() + ".enc").BindText(2, key);
    attach.Run();
    SqlStatement exportAll(plain, "SELECT sqlcipher_export('enc')");
    exportAll.Step();
  }
  fs::rename(StoreFile().string() + ".enc", StoreFile());
  SqlOpenOptions plainOptions;
  EXPECT_THROW(SqlConnection::Open(StoreFile(), plainOptions), SqlError);

  SqlConnection store;
  // The temporary thread lives until the end of the full expression, so its properties stay valid
  // for the call. "Encrypt" is not set yet, which is the case that turns the store plain.
  OpenThreadStore(machine_, MakeThread()->properties, appSettings_, store, *log_);
  ASSERT_TRUE(store.IsOpen());
  store.Close();
  {
    // Its statement ends with the block: an open file could not be replaced on Windows.
    SqlConnection reopened = SqlConnection::Open(StoreFile(), plainOptions);
    SqlStatement count(reopened, "SELECT count(*) FROM LstGrp");
    count.Step();
    EXPECT_EQ(count.ColumnInt(0), 2) << "every row kept";
  }

  // And back: "Encrypt" = "1" keys a plain store.
  ASSERT_TRUE(machine_.WriteString(RegRoot::CurrentUser, kAppKey, "Encrypt", "1"));
  OpenThreadStore(machine_, MakeThread()->properties, appSettings_, store, *log_);
  ASSERT_TRUE(store.IsOpen());
  store.Close();
  EXPECT_THROW(SqlConnection::Open(StoreFile(), plainOptions), SqlError);
  // Opening with the same MD5 key and counting both rows shows that the store was encrypted again
  // with its content, not merely made unreadable.
  SqlOpenOptions keyed;
  keyed.key = key;
  SqlConnection encrypted = SqlConnection::Open(StoreFile(), keyed);
  SqlStatement again(encrypted, "SELECT count(*) FROM LstGrp");
  again.Step();
  EXPECT_EQ(again.ColumnInt(0), 2);
}

}  // namespace
}  // namespace vq

namespace vq {
namespace {

TEST_F(DownloaderThread, ClosingProgramEndsRequestsAndHandOffsAtOnce) {
  AddGroup("Akcje", 1);
  auto t = MakeThread();
  // Set before the run, so the very first request is refused: the log gets the outcome of a failed
  // index request, and the service sees nothing.
  SetProgramClosing(true);
  t->Execute();
  const auto lines = RunLines();
  EXPECT_TRUE(Has(lines, "EXCEPT Line 4889: Odp ZIP - CRC Error"));
  EXPECT_TRUE(ui_.Calls().empty());
  EXPECT_TRUE(service_->RecordLines().empty());
}

}  // namespace
}  // namespace vq

namespace vq {
namespace {

// "Cancel" while a group downloads: hand-offs not yet started are dropped, as
// the views drop them, but every run-log line up to the thread's end is in
// the file, for support to read.
TEST_F(DownloaderThread, CancelDuringTheDownloadKeepsEveryRunLogLine) {
  // Runs the work directly on the calling thread until the closing flag is set, and drops it from
  // then on.
  struct CancellingUi : test::RecordingUserInterface {
    void RunInUiThread(const std::function<void()>& work) override {
      if (!ProgramClosing()) work();
    }
    void MarkRowStarted(std::string_view name, std::string_view status) override {
      // Recorded before the flag goes up, so this first call is the one entry in Calls(); every
      // later hand-off meets the flag in RunInUiThread.
      RecordingUserInterface::MarkRowStarted(name, status);
      SetProgramClosing(true);
    }
  } ui;
  AddGroup("Akcje", 1);
  // Declared after ui, so it is destroyed first and its pointer to ui never dangles.
  TPobieracz t(machine_, &ui, cookies_, appSettings_);
  t.properties.DataFolder = kDataFolder;
  t.SetLogFileName("\\Log\\Install_2020-01-02_10:11:12.xml");
  t.Start();
  t.Wait();
  ASSERT_EQ(ui.Calls(), std::vector<std::string>{"started:Akcje:Downloading"});
  const auto lines = RunLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(Has(lines, "EXCEPT Line 4425: Akcje bo Nie pobrałem danych"));
  EXPECT_TRUE(Has(lines, "Sprawdzone dane : Akcje"));
  EXPECT_TRUE(Has(lines, "Timer: 3600000"));
  // Depth 1 on the last line shows that the nested sections were closed again in spite of the
  // cancel.
  EXPECT_EQ(lines.back().first, 1);
  EXPECT_EQ(lines.back().second.rfind("</P>Thread ", 0), 0u) << lines.back().second;
}

}  // namespace
}  // namespace vq
