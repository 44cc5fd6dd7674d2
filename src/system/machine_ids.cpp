/*
 * Derives two machine identifiers as text, one from a volume serial and one from the disk serial,
 * each with a fixed result when the query yields nothing.
 */
#include "system/machine_ids.h"

#include <cctype>

#include "platform/machine.h"

namespace vq {

namespace {

char SystemDrive(const Machine& machine) {
  if (machine.FolderExists("c:\\")) return 'C';
  const auto programFiles = machine.KnownFolderPath(KnownFolder::ProgramFiles);
  // Only a drive-letter path is usable: "d:\Programs" gives 'D', while "\\server\x" has no colon
  // at index 1 and ends at the default 'C'.
  if (programFiles && programFiles->size() >= 2 && (*programFiles)[1] == ':') {
    return static_cast<char>(std::toupper(static_cast<unsigned char>((*programFiles)[0])));
  }
  return 'C';
}

}  // namespace

std::string SystemVolumeSerial(const Machine& machine) {
  return VolumeSerialText(machine.VolumeSerial(SystemDrive(machine)).value_or(0));
}

std::string Nrseryjny(const Machine& machine) {
  const auto disk = machine.DiskSerial();
  if (!disk) return "ERR";
  std::size_t begin = 0, end = disk->size();
  // Without the cast, bytes above 127 would be negative where char is signed and would be trimmed
  // like blanks.
  auto junk = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (begin < end && junk((*disk)[begin])) ++begin;
  while (end > begin && junk((*disk)[end - 1])) --end;
  return begin == end ? "ERR" : disk->substr(begin, end - begin);
}

}  // namespace vq
