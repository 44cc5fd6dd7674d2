/*
 * Keeps one cookie jar that separate curl easy handles share through a curl share handle. curl
 * calls Lock and Unlock around its use of the shared data, with the store itself as user data, and
 * each data kind has its own mutex. Handles attached through Handle() must be cleaned up before
 * the store is destroyed.
 */
#include "net/cookie_store.h"

namespace vq {

namespace {
// curl_global_init is not thread-safe in this libcurl; run it once before any handle.
struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};
}  // namespace

CookieStore::CookieStore() {
  // A function-local static is initialised once even when two threads construct stores together,
  // and before curl_share_init below.
  static CurlGlobal global;
  share_ = curl_share_init();
  curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CookieStore::Lock);
  curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CookieStore::Unlock);
  curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
}

CookieStore::~CookieStore() { curl_share_cleanup(share_); }

void CookieStore::Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
  static_cast<CookieStore*>(self)->locks_[static_cast<std::size_t>(data)].lock();
}

void CookieStore::Unlock(CURL*, curl_lock_data data, void* self) {
  static_cast<CookieStore*>(self)->locks_[static_cast<std::size_t>(data)].unlock();
}

std::vector<std::string> CookieStore::Cookies() const {
  std::vector<std::string> lines;
  CURL* easy = curl_easy_init();
  if (easy == nullptr) return lines;
  curl_easy_setopt(easy, CURLOPT_SHARE, share_);
  curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
  struct curl_slist* list = nullptr;
  // curl hands over a list the caller owns, so the lines are copied before it is freed.
  if (curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &list) == CURLE_OK) {
    for (auto* item = list; item != nullptr; item = item->next) lines.emplace_back(item->data);
    curl_slist_free_all(list);
  }
  curl_easy_cleanup(easy);
  return lines;
}

}  // namespace vq
