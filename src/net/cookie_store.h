#pragma once
// One cookie store for every request of a run, the downloader thread's
// included: a curl share handle with its own locks.
#include <curl/curl.h>

#include <array>
#include <mutex>
#include <string>
#include <vector>

namespace vq {

class CookieStore {
 public:
  CookieStore();
  ~CookieStore();
  CookieStore(const CookieStore&) = delete;
  CookieStore& operator=(const CookieStore&) = delete;

  CURLSH* Handle() const { return share_; }
  // Netscape-format lines of every cookie held (for diagnostics and tests).
  std::vector<std::string> Cookies() const;

 private:
  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
  static void Unlock(CURL*, curl_lock_data data, void* self);

  CURLSH* share_;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
};

}  // namespace vq
