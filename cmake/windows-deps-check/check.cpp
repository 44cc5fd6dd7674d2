// Runs under Wine in a scratch folder that holds "linux.db", a store keyed and
// written by the Linux SQLCipher; writes "windows.db" for the Linux side to read.
#define SQLITE_HAS_CODEC 1
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <zip.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Also in ./run, which keys the Linux side's store with it.
constexpr char kKey[] = "check key: zażółć";

// Holds one keyed connection for the length of a scope; the destructor closes it, so a block's end
// releases the file before the test opens it another way. Checks use EXPECT because gtest's ASSERT
// returns from the function and does not compile in a constructor.
struct Db {
  sqlite3* handle = nullptr;
  explicit Db(const char* path) {
    std::remove(path);
    Open(path);
  }
  // The bool is only a tag that picks this overload: the file is kept, where the other constructor
  // deletes it first to start from an empty store.
  Db(const char* path, bool) { Open(path); }
  ~Db() { sqlite3_close_v2(handle); }
  void Open(const char* path) {
    // SQLITE_OPEN_CREATE turns a missing file into an empty store, so an absent linux.db shows up
    // only when its table is queried.
    EXPECT_EQ(sqlite3_open_v2(path, &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    // The key has to be set before any statement reads or writes a page. The length leaves out the
    // closing NUL: in UTF-8 the literal is 11 ASCII bytes plus 10 for "zażółć", so 21 are passed.
    EXPECT_EQ(sqlite3_key(handle, kKey, static_cast<int>(sizeof kKey - 1)), SQLITE_OK);
  }
  void Exec(const char* sql) {
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(handle, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
  }
  // Collects the first column of each row, which must not be NULL, as text. If preparing fails,
  // the statement stays null, sqlite3_step answers SQLITE_MISUSE, and the result is empty with
  // both checks failed.
  std::vector<std::string> Column(const char* sql) {
    std::vector<std::string> rows;
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(handle);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
      rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    }
    EXPECT_EQ(rc, SQLITE_DONE) << sqlite3_errmsg(handle);
    sqlite3_finalize(statement);
    return rows;
  }
};

TEST(SqlCipher, KeyedStoreRoundTripAndEncryptedOnDisk) {
  {
    Db db("windows.db");
    db.Exec("CREATE TABLE t(name TEXT); INSERT INTO t VALUES('zażółć gęślą jaźń');");
    EXPECT_EQ(db.Column("SELECT name FROM t"), std::vector<std::string>{"zażółć gęślą jaźń"});
    EXPECT_EQ(db.Column("PRAGMA cipher_version"), std::vector<std::string>{"3.4.1"});
    for (const auto& option : db.Column("PRAGMA compile_options"))
      std::printf("compile_option %s\n", option.c_str());
  }
  // The file's first page is not SQLite's plain header.
  std::FILE* file = std::fopen("windows.db", "rb");
  ASSERT_NE(file, nullptr);
  char header[16] = {};
  EXPECT_EQ(std::fread(header, 1, sizeof header, file), sizeof header);
  std::fclose(file);
  // SQLite's plain header is 15 characters and a NUL, 16 bytes in all; the comparison leaves the
  // NUL out.
  EXPECT_NE(std::string(header, 15), "SQLite format 3");
}

// The page cipher is Windows' own, with SQLCipher 3.4's default cipher only:
// another is refused (SQLCipher then fails the connection) and not taken.
TEST(SqlCipher, PageCipherOnWindowsCng) {
  Db db("provider.db");
  EXPECT_EQ(db.Column("PRAGMA cipher_provider"), std::vector<std::string>{"cng"});
  EXPECT_EQ(db.Column("PRAGMA cipher"), std::vector<std::string>{"aes-256-cbc"});
  // The return code is ignored on purpose: the test is whether the next query still names the
  // default cipher.
  sqlite3_exec(db.handle, "PRAGMA cipher='aes-128-cbc'", nullptr, nullptr, nullptr);
  EXPECT_EQ(db.Column("PRAGMA cipher"), std::vector<std::string>{"aes-256-cbc"});
}

TEST(SqlCipher, WrongKeyFailsAtFirstRead) {
  {
    Db db("wrong-key.db");
    db.Exec("CREATE TABLE t(a);");
  }
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open_v2("wrong-key.db", &handle, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  // Setting a key does not check it, so even a wrong one gives SQLITE_OK; the mismatch appears
  // when the first page is read.
  ASSERT_EQ(sqlite3_key(handle, "wrong", 5), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(handle, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr),
            SQLITE_NOTADB);
  sqlite3_close_v2(handle);
}

TEST(SqlCipher, ReadsStoreWrittenOnLinux) {
  Db db("linux.db", true);
  EXPECT_EQ(db.Column("SELECT name FROM t"), std::vector<std::string>{"written on linux"});
}

TEST(LibZip, WritesDeflatedArchiveAndListsIt) {
  const std::string text(4096, 'v');
  int error = 0;
  zip_t* archive = zip_open("check.zip", ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr) << error;
  for (const char* name : {"a.txt", "dir/b.txt"}) {
    // The last argument 0 leaves the buffer with the caller, so text has to stay alive until
    // zip_close, which does the reading and compressing.
    zip_source_t* source = zip_source_buffer(archive, text.data(), text.size(), 0);
    ASSERT_NE(source, nullptr);
    const zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(index, 0);
    EXPECT_EQ(zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9), 0);
  }
  ASSERT_EQ(zip_close(archive), 0);

  archive = zip_open("check.zip", ZIP_RDONLY, &error);
  ASSERT_NE(archive, nullptr) << error;
  ASSERT_EQ(zip_get_num_entries(archive, 0), 2);
  std::vector<std::string> names;
  for (zip_uint64_t i = 0; i < 2; ++i) {
    zip_stat_t stat;
    ASSERT_EQ(zip_stat_index(archive, i, 0, &stat), 0);
    names.emplace_back(stat.name);
    EXPECT_EQ(stat.comp_method, ZIP_CM_DEFLATE);
    EXPECT_EQ(stat.size, text.size());
    EXPECT_LT(stat.comp_size, stat.size);
    zip_file_t* entry = zip_fopen_index(archive, i, 0);
    ASSERT_NE(entry, nullptr);
    // One byte more than expected, so an entry that is too long would return 4097 instead of 4096.
    std::string read(text.size() + 1, '\0');
    EXPECT_EQ(zip_fread(entry, read.data(), read.size()), static_cast<zip_int64_t>(text.size()));
    read.resize(text.size());
    EXPECT_EQ(read, text);
    zip_fclose(entry);
  }
  zip_close(archive);
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "dir/b.txt"}));
}

TEST(Curl, HttpAndProxiesWithoutTls) {
  ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  std::printf("curl %s, %s, zlib %s\n", info->version, info->ssl_version ? info->ssl_version : "no TLS",
              info->libz_version ? info->libz_version : "-");
  EXPECT_STREQ(info->version, "7.88.1");
  // The message is streamed only when the check fails, and then the pointer is not null.
  EXPECT_EQ(info->ssl_version, nullptr) << info->ssl_version;
  EXPECT_NE(info->libz_version, nullptr);
  EXPECT_FALSE(info->features & CURL_VERSION_SSL);
  EXPECT_FALSE(info->features & CURL_VERSION_HTTPS_PROXY);
  EXPECT_FALSE(info->features & CURL_VERSION_NTLM);
  EXPECT_TRUE(info->features & CURL_VERSION_LIBZ);
  std::vector<std::string> protocols;
  // The protocol list ends with a null pointer; it must hold "http" and nothing else.
  for (const char* const* p = info->protocols; *p != nullptr; ++p) protocols.emplace_back(*p);
  EXPECT_EQ(protocols, std::vector<std::string>{"http"});
  curl_global_cleanup();
}

}  // namespace
