/*
 * Posts multipart forms to the local service and checks the zip archives it answers with. Fields()
 * builds the form, PostForm() sends it over a client made for that one call, and EntryReadsClean()
 * tests one entry of an answer.
 */
#pragma once
// A small client of the stand-in service for its own tests.
#include <httplib.h>
#include <zip.h>

#include <string>
#include <vector>

#include "dataset.h"
#include "standin_fixture.h"
#include "temp_folder.h"

namespace vq::standin::test {

inline httplib::Result PostForm(const StandinFixture& service, const std::string& script,
                                const httplib::MultipartFormDataItems& items,
                                const httplib::Headers& headers = {}) {
  httplib::Client client("127.0.0.1", service.port());
  client.set_read_timeout(10, 0);
  return client.Post(("/Mody/VQ/" + script).c_str(), headers, items);
}

inline httplib::MultipartFormDataItems Fields(
    std::initializer_list<std::pair<std::string, std::string>> fields) {
  httplib::MultipartFormDataItems items;
  // The empty file name and content type make each item a plain field, not an upload.
  for (const auto& [name, value] : fields) items.push_back({name, value, "", ""});
  return items;
}

// Reads an entry to its end (libzip checks the CRC there); false on any failure.
inline bool EntryReadsClean(const std::string& zipBytes, zip_uint64_t index, std::string* out = nullptr) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* src = zip_source_buffer_create(zipBytes.data(), zipBytes.size(), 0, &error);
  zip_t* archive = src ? zip_open_from_source(src, ZIP_RDONLY, &error) : nullptr;
  zip_error_fini(&error);
  if (archive == nullptr) {
    // libzip takes over the source only when the open succeeds; after a failed open it must be
    // freed here.
    if (src) zip_source_free(src);
    return false;
  }
  bool ok = false;
  if (zip_file_t* file = zip_fopen_index(archive, index, 0)) {
    char buf[4096];
    zip_int64_t n;
    while ((n = zip_fread(file, buf, sizeof buf)) > 0)
      if (out) out->append(buf, static_cast<std::size_t>(n));
    // zip_fread gives 0 at the end and a negative number on error. After a failure, out may
    // already hold part of the entry.
    ok = n == 0;
    zip_fclose(file);
  }
  zip_discard(archive);
  return ok;
}

}  // namespace vq::standin::test
