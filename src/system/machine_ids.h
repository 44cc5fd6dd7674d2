#pragma once
// The machine identifiers the registration sends and stores.
#include <string>

namespace vq {

class Machine;

// The volume serial of C: (of the Program Files drive when there is no C:),
// as 8 upper-case hexadecimal digits.
std::string SystemVolumeSerial(const Machine& machine);
// Nrseryjny ("serial number"): the first hard disk's serial without surrounding blanks and control
// characters; "ERR" when it cannot be read.
std::string Nrseryjny(const Machine& machine);

}  // namespace vq
