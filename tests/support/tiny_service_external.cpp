// The Linux stand-in service that the standin_service CTest fixture runs
// (cmake/standin-service), reached from Wine: its address and folder come
// through the environment, its folder through drive Z:, which maps "/".
#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tiny_service.h"

namespace vq::test {
namespace {

namespace fs = std::filesystem;

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  // An empty variable counts as unset.
  if (!value || !*value)
    throw std::runtime_error(std::string(name) +
                             " is not set: run this test through ctest, whose standin_service fixture "
                             "starts the service");
  return value;
}

// "/a/b" as Wine shows it: "Z:\a\b".
fs::path FromBuildMachine(std::string unixPath) {
  std::replace(unixPath.begin(), unixPath.end(), '/', '\\');
  return fs::path("Z:" + unixPath);
}

// Curl may call this several times for one answer, so it appends. Returning anything but the
// number of bytes received would make curl abort the transfer.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Writes beside the target and renames over it, so that a service reading meanwhile finds the old
// or the new content, not half of it.
void WriteFileAtOnce(const fs::path& path, std::string_view bytes) {
  const fs::path part = path.string() + ".part";
  {
    // The block closes the file before the rename, which Windows can refuse for an open file.
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + part.string());
  }
  fs::rename(part, path);
}

// All tests share one running service, so whatever a test changes must be undone. Originals of
// replaced data files wait in data-saved until RestoreData puts them back, at the end of the test
// or at the start of the next.
class ExternalService final : public TinyService {
 public:
  ExternalService()
      : host_(Environment("VANTIQO_TEST_SERVICE")),
        dir_(FromBuildMachine(Environment("VANTIQO_TEST_SERVICE_DIR"))) {
    // Data files a crashed test replaced go back first.
    RestoreData();
    // Comes after the restore, so that the original files are in place when the service resets.
    Control("POST", "/standin/reset");
  }
  ~ExternalService() override {
    try {
      // May throw on a file error, which must not leave a destructor.
      RestoreData();
    } catch (const std::exception&) {
      // The next test restores them before it starts.
    }
  }

  std::string ServiceHost() const override { return host_; }
  int port() const override { return std::stoi(host_.substr(host_.rfind(':') + 1)); }
  void SetFaults(std::string_view rules) override { WriteFileAtOnce(dir_ / "faults.txt", rules); }
  std::vector<std::string> RecordLines() const override {
    // A missing record file simply gives no lines.
    std::ifstream in(dir_ / "record.jsonl", std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
      if (!line.empty()) lines.push_back(line);
    return lines;
  }
  void WriteDataFile(const std::string& name, const std::string& content) override {
    const fs::path saved = dir_ / "data-saved" / name;
    // A copy already saved is kept, as the file in data may by now be a test's own.
    if (!fs::exists(saved)) {
      fs::create_directories(saved.parent_path());
      if (fs::exists(dir_ / "data" / name)) {
        // Saved before the replacement below, so that a crash in between loses nothing.
        WriteFileAtOnce(saved, ReadAll(dir_ / "data" / name));
      } else {
        // An empty marker notes that there was no such file: for "new.txt" it is "new.txt.absent",
        // and RestoreData takes the ending off and deletes "new.txt" from data.
        WriteFileAtOnce(saved.string() + ".absent", "");
      }
    }
    WriteFileAtOnce(dir_ / "data" / name, content);
  }
  void Settle() override { Control("GET", "/standin/settle"); }
  int RequestsInFlight() override { return std::stoi(Control("GET", "/standin/in-flight")); }

 private:
  void RestoreData() {
    const fs::path savedDir = dir_ / "data-saved";
    if (!fs::exists(savedDir)) return;
    for (const auto& entry : fs::recursive_directory_iterator(savedDir)) {
      if (!entry.is_regular_file()) continue;
      // The path below data-saved is the path below data, subfolders included.
      const fs::path relative = fs::relative(entry.path(), savedDir);
      if (relative.extension() == ".absent") {
        fs::remove(dir_ / "data" / fs::path(relative).replace_extension());
      } else {
        WriteFileAtOnce(dir_ / "data" / relative, ReadAll(entry.path()));
      }
    }
    // Removed last, so that a restore cut short can be repeated from the same copies.
    fs::remove_all(savedDir);
  }

  // The control's answer body; throws unless it answered 200.
  std::string Control(const char* method, const std::string& path) {
    CURL* curl = curl_easy_init();
    if (!curl) throw std::runtime_error("curl_easy_init failed");
    std::string body;
    const std::string url = "http://" + host_ + path;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Keeps a proxy set in the environment out of the way.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
    // Gives the POST an empty body; CURLOPT_CUSTOMREQUEST alone changes only the method's name.
    if (std::string_view(method) == "POST") curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 90L);  // the service waits up to a minute itself
    const CURLcode result = curl_easy_perform(curl);
    // Stays 0 when no answer arrived.
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // Freed before the check below, which can throw.
    curl_easy_cleanup(curl);
    if (result != CURLE_OK || status != 200) {
      std::ostringstream why;
      // A failed transfer is explained by curl's text, a refused request by the service's own
      // answer.
      why << method << " " << url << ": " << (result != CURLE_OK ? curl_easy_strerror(result) : body)
          << " (HTTP " << status << ")";
      throw std::runtime_error(why.str());
    }
    return body;
  }

  std::string host_;
  fs::path dir_;
};

}  // namespace

// Only the address is written to the settings; the rest stays as the caller set it.
std::unique_ptr<TinyService> StartTinyService(Settings& settings) {
  auto service = std::make_unique<ExternalService>();
  settings.serviceHost = service->ServiceHost();
  return service;
}

// With no settings to fill in, the caller asks ServiceHost for the address.
std::unique_ptr<TinyService> StartTinyService() { return std::make_unique<ExternalService>(); }

}  // namespace vq::test
