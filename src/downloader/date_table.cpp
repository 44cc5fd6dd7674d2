/*
 * Finds table entries by instrument number through a hash map of positions, kept in step with a
 * vector that preserves the order of arrival.
 */
#include "downloader/date_table.h"

namespace vq {

DaneEntry& DaneArray::FindOrAppend(std::int32_t nrid) {
  // entries_.size() is the position the new entry is about to get. Positions are stored because
  // they stay right when the vector grows and moves its entries.
  const auto [it, added] = positions_.try_emplace(nrid, entries_.size());
  if (!added) return entries_[it->second];
  try {
    DaneEntry& e = entries_.emplace_back();
    e.NRID = nrid;
    return e;
  } catch (...) {
    positions_.erase(it);  // no position without its entry
    throw;
  }
}

const DaneEntry* DaneArray::Find(std::int32_t nrid) const {
  const auto it = positions_.find(nrid);
  return it == positions_.end() ? nullptr : &entries_[it->second];
}

}  // namespace vq
