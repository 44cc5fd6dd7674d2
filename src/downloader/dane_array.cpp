/*
 * Looks up table entries by instrument number with a scan from the front and appends a new entry
 * when the number is not found, so each number occurs once.
 */
#include "downloader/dane_array.h"

#include <algorithm>

namespace vq {

DaneEntry& DaneArray::FindOrAppend(std::int32_t nrid) {
  auto it =
      std::find_if(entries_.begin(), entries_.end(), [&](const DaneEntry& e) { return e.NRID == nrid; });
  if (it != entries_.end()) return *it;
  DaneEntry& e = entries_.emplace_back();
  e.NRID = nrid;
  return e;
}

const DaneEntry* DaneArray::Find(std::int32_t nrid) const {
  auto it =
      std::find_if(entries_.begin(), entries_.end(), [&](const DaneEntry& e) { return e.NRID == nrid; });
  return it == entries_.end() ? nullptr : &*it;
}

}  // namespace vq
