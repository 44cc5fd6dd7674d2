#pragma once
// The comparison table of one group step: what the service's index, its date
// list and the local store say about each instrument.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace vq {

// DaneEntry ("data entry"): one instrument's day numbers, 0 where unknown.
struct DaneEntry {
  std::int32_t NRID = 0;
  std::int32_t Parent = 0;
  std::string ZIP;
  std::uint16_t ServerLast = 0;
  std::uint16_t ServerFirst = 0;
  std::uint16_t DatListDate = 0;
  std::uint16_t LocalFirst = 0;
  std::uint16_t LocalLast = 0;
};

// DaneArray ("data array"): the date table, one entry per instrument number.
class DaneArray {
 public:
  // The entry with this number, appended (all dates 0) when there is none.
  // The reference stays valid until the next call. Entries keep the order in
  // which their numbers first came.
  DaneEntry& FindOrAppend(std::int32_t nrid);
  const DaneEntry* Find(std::int32_t nrid) const;

  const std::vector<DaneEntry>& Entries() const { return entries_; }
  std::size_t Size() const { return entries_.size(); }

 private:
  std::vector<DaneEntry> entries_;
  // NRID -> position in entries_: a date list of many thousand lines looks up one entry per line.
  std::unordered_map<std::int32_t, std::size_t> positions_;
};

}  // namespace vq
